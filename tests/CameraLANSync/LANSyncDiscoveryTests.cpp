#include "CameraLANSync/LANSyncAdvertiser.h"
#include "CameraLANSync/LANSyncBrowser.h"
#include "CameraLANSync/LANSyncReceiver.h"

#include "Support/LogCapture.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kSelf = QStringLiteral("fedcba9876543210");

using Type = QNetworkInterface::InterfaceType;

LANSyncBrowser::Result result(const QString& name, const QString& id, std::optional<Type> type = Type::Ethernet,
                              const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 5000)
{
    LANSyncBrowser::Result r;
    r.instanceName = name;
    if (!id.isNull())
        r.txt = {{"id", id.toUtf8()}, {"v", "2"}, {"m", "ThinkStation P3"}, {"p", "Linux"}};
    r.endpoint = {host, port};
    r.interfaceType = type;
    return r;
}

QStringList names(const QList<LANSyncPeer>& peers)
{
    QStringList list;
    for (const auto& peer : peers)
        list.append(peer.name);
    return list;
}

} // namespace

TEST(LANSyncDiscovery, AdvertisementFieldsAndProtocolVersions)
{
    const struct {
        const char* text;
        std::int64_t version;
    } versions[] = {{"1", 1}, {"+1", 1}, {"2", 2}, {"-3", -3}, {"1.0", 0}, {"", 0}, {"1a", 0}, {"+", 0}, {"+-1", 0},
                    {" 1", 0}, {"99999999999999999999", 0}};
    for (const auto& [text, version] : versions)
        EXPECT_EQ(LANSyncPeer::readProtocolVersion(text), version) << text;

    const LANSyncEndpoint endpoint{QStringLiteral("127.0.0.1"), 5000};
    const auto full = LANSyncPeer::fromAdvertisement(
        QStringLiteral("Desk"), {{"ID", "abc"}, {"v", "+1"}, {"m", "Mac14,2"}, {"p", "macOS"}, {"c", "1.00FF"}}, endpoint);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, QStringLiteral("abc"));
    EXPECT_EQ(full->protocolVersion, 1);
    EXPECT_EQ(full->configuration, QStringLiteral("1.00FF"));
    EXPECT_EQ(full->kind(), QStringLiteral("Mac"));

    const auto bare = LANSyncPeer::fromAdvertisement(QStringLiteral("Desk"), {{"id", "abc"}}, endpoint);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->model, QString());
    EXPECT_EQ(bare->platform, QString());
    EXPECT_EQ(bare->protocolVersion, 0);
    EXPECT_EQ(bare->configuration, std::nullopt);
    EXPECT_EQ(bare->kind(), QStringLiteral("Device"));

    EXPECT_FALSE(LANSyncPeer::fromAdvertisement(QStringLiteral("Desk"), {{"v", "2"}}, endpoint));
}

TEST(LANSyncDiscovery, ListsOthersOnceOnTheirBestInterfaceSortedByName)
{
    LANSyncBrowser browser(kSelf);
    QList<int> published;
    QObject::connect(&browser, &LANSyncBrowser::peersChanged, [&] { published.append(browser.peers().size()); });
    LogCapture log(QStringLiteral("LANSync"));

    LANSyncBrowser::Result withoutTxt = result(QStringLiteral("No TXT"), QString());
    LANSyncBrowser::Result withoutID = result(QStringLiteral("No ID"), QStringLiteral("x"));
    withoutID.txt.remove("id");
    const QList<LANSyncBrowser::Result> results{
        result(QStringLiteral("desk 3"), QStringLiteral("d3")),
        result(QStringLiteral("Desk 10"), QStringLiteral("d10"), Type::Wifi, QStringLiteral("10.0.0.10")),
        result(QStringLiteral("Desk 10"), QStringLiteral("d10"), Type::Ethernet, QStringLiteral("10.0.0.11")),
        result(QStringLiteral("Desk 10"), QStringLiteral("d10"), Type::Wifi, QStringLiteral("10.0.0.12")),
        result(QStringLiteral("Desk 2"), QStringLiteral("d2"), Type::Loopback, QStringLiteral("127.0.0.1")),
        result(QStringLiteral("Desk 2"), QStringLiteral("d2"), Type::Wifi, QStringLiteral("10.0.0.2")),
        result(QStringLiteral("Desk 2"), QStringLiteral("d2"), std::nullopt, QStringLiteral("10.0.0.3")),
        result(QStringLiteral("Me"), kSelf),
        withoutTxt,
        withoutID,
        result(QStringLiteral("Annex"), QStringLiteral("b-id")),
        result(QStringLiteral("Annex"), QStringLiteral("a-id")),
    };
    browser.update(results);
    EXPECT_EQ(names(browser.peers()), (QStringList{QStringLiteral("Annex"), QStringLiteral("Annex"), QStringLiteral("Desk 2"),
                                                   QStringLiteral("desk 3"), QStringLiteral("Desk 10")}));
    EXPECT_EQ(browser.peers().at(0).id, QStringLiteral("a-id"));
    EXPECT_EQ(browser.peers().at(2).endpoint.host, QStringLiteral("10.0.0.2"));  // Wi-Fi beats no interface and loopback
    EXPECT_EQ(browser.peers().at(4).endpoint.host, QStringLiteral("10.0.0.11")); // Ethernet beats Wi-Fi
    EXPECT_EQ(published.size(), 1);
    ASSERT_EQ(log.containing(QStringLiteral("LAN Sync peers: ")).size(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("LAN Sync peers: ")).first().endsWith(
        QStringLiteral("LAN Sync peers: Annex (ThinkStation P3), Annex (ThinkStation P3), Desk 2 (ThinkStation P3), "
                       "desk 3 (ThinkStation P3), Desk 10 (ThinkStation P3)")));

    // The same set in another order: nothing new. A changed "c": published and logged again.
    const QList<LANSyncBrowser::Result> reversed(results.crbegin(), results.crend());
    browser.update(reversed);
    EXPECT_EQ(published.size(), 1);
    QList<LANSyncBrowser::Result> changed = results;
    changed[0].txt.insert("c", "1.0123456789ABCDEF");
    browser.update(changed);
    EXPECT_EQ(published.size(), 2);
    EXPECT_EQ(browser.peers().at(3).configuration, QStringLiteral("1.0123456789ABCDEF"));
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync peers: ")).size(), 2);

    browser.update({});
    EXPECT_TRUE(browser.peers().isEmpty());
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral("LAN Sync peers: ")));
}

TEST(LANSyncDiscovery, InterfaceRanks)
{
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Ethernet), 0);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Wifi), 1);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Unknown), 2);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Virtual), 2);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(std::nullopt), 2);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Loopback), 3);
    EXPECT_EQ(LANSyncBrowser::interfaceRank(Type::Ppp), 3);
}

TEST(LANSyncDiscovery, WithoutTheDaemonTheBrowserSaysHowToStartIt)
{
    // No system bus here: the client library cannot reach any daemon.
    NoSystemBus noSystemBus;
    LANSyncBrowser browser(kSelf);
    browser.update({result(QStringLiteral("Desk"), QStringLiteral("d"))});
    LogCapture log(QStringLiteral("LANSync"));
    browser.start();
    browser.start(); // a second start while one runs does nothing
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync browsing type=_orlentis-sync._tcp")).size(), 1);
    const QString sentence = QStringLiteral("LAN Sync needs the Avahi daemon. Start avahi-daemon, then try again.");
    EXPECT_TRUE(waitUntil([&] { return browser.lastError() == sentence; }));
    EXPECT_FALSE(browser.isBrowsing());
    EXPECT_EQ(browser.peers().size(), 1); // a failure keeps the last list

    // After a failure start() makes a new attempt; stop() empties the list and keeps the error.
    if (!browser.hasBrowser())
        browser.start();
    EXPECT_TRUE(browser.hasBrowser());
    browser.stop();
    EXPECT_FALSE(browser.hasBrowser());
    EXPECT_TRUE(browser.peers().isEmpty());
    EXPECT_EQ(browser.lastError(), sentence);
    browser.stop(); // stopped: nothing
}

TEST(LANSyncDiscovery, InstanceNamesAndTxtRecord)
{
    const QString twoByte(32, QChar(0x00E9)); // 64 bytes
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 18 bytes
    const struct {
        QString name;
        QString instance;
    } cases[] = {
        {QStringLiteral("  \n Studio PC \t"), QStringLiteral("Studio PC")},
        {QStringLiteral(" \n\t "), QStringLiteral("Orlentis")},
        {QString(70, QLatin1Char('a')), QString(63, QLatin1Char('a'))},
        {twoByte, QString(31, QChar(0x00E9))},
        {QString(62, QLatin1Char('a')) + family, QString(62, QLatin1Char('a'))},
        {family.repeated(4), family.repeated(3)},
    };
    for (const auto& [name, instance] : cases) {
        EXPECT_EQ(LANSyncReceiver::instanceName(name), instance) << name.toStdString();
        EXPECT_LT(LANSyncReceiver::instanceName(name).toUtf8().size(), 64);
    }
    EXPECT_EQ(LANSyncAdvertiser::alternativeName(QStringLiteral("Desk"), 2), QStringLiteral("Desk #2"));
    EXPECT_EQ(LANSyncAdvertiser::alternativeName(QString(70, QLatin1Char('a')), 12), QString(59, QLatin1Char('a')) + QStringLiteral(" #12"));

    const LANSyncDevice device{kSelf, QStringLiteral("Desk"), QStringLiteral("ThinkStation P3"), QStringLiteral("Linux"),
                               QStringLiteral("1.0")};
    using Record = QList<QPair<QByteArray, QByteArray>>;
    EXPECT_EQ(LANSyncReceiver::txtRecord(device, std::nullopt),
              (Record{{"v", "2"}, {"id", "fedcba9876543210"}, {"m", "ThinkStation P3"}, {"p", "Linux"}}));
    EXPECT_EQ(LANSyncReceiver::txtRecord(device, QStringLiteral("1.0123456789ABCDEF")).last(),
              (QPair<QByteArray, QByteArray>{"c", "1.0123456789ABCDEF"}));
}

TEST(LANSyncDiscovery, ReceiverWithoutAdvertisingOnlyStoresNameAndToken)
{
    const LANSyncDevice device{kSelf, QStringLiteral("Desk"), QStringLiteral("M"), QStringLiteral("Linux"), QStringLiteral("1")};
    LANSyncReceiver receiver(device, false, {}, LANSyncScheduler::system(), QHostAddress::LocalHost);
    receiver.start();
    ASSERT_TRUE(receiver.isListening());
    const auto port = receiver.port();
    receiver.rename(QStringLiteral("Desk 2"));
    receiver.advertise(QStringLiteral("1.00"));
    EXPECT_EQ(receiver.device().name, QStringLiteral("Desk 2"));
    EXPECT_EQ(receiver.configuration(), QStringLiteral("1.00"));
    EXPECT_EQ(receiver.advertiser(), nullptr);
    EXPECT_EQ(receiver.port(), port);
    receiver.stop();
    EXPECT_FALSE(receiver.isListening());
}

// A computer copied from another keeps its machine identifier, so each leaves the other out as
// itself: the browser tells a copy from its own service by the name it is published under.
TEST(LANSyncDiscovery, AnotherDeviceWithThisDevicesIdentifierIsReportedNotLeftOutSilently)
{
    const struct {
        const char* what;
        std::optional<QString> ownName;
        QList<LANSyncBrowser::Result> results;
        std::optional<QString> clash;
    } cases[] = {
        {"only this device's own service", QStringLiteral("vm"), {result(QStringLiteral("vm"), kSelf)}, std::nullopt},
        {"a copy renamed by the network", QStringLiteral("vm"),
         {result(QStringLiteral("vm"), kSelf), result(QStringLiteral("vm #2"), kSelf, Type::Ethernet, QStringLiteral("10.0.0.7"))},
         QStringLiteral("vm #2")},
        {"this device renamed, the copy first", QStringLiteral("vm #2"),
         {result(QStringLiteral("vm"), kSelf, Type::Ethernet, QStringLiteral("10.0.0.7")), result(QStringLiteral("vm #2"), kSelf)},
         QStringLiteral("vm")},
        {"other devices only", QStringLiteral("vm"), {result(QStringLiteral("vm #2"), QStringLiteral("d2"))}, std::nullopt},
        {"nothing published here: no telling", std::nullopt,
         {result(QStringLiteral("vm"), kSelf), result(QStringLiteral("vm #2"), kSelf)}, std::nullopt},
    };
    for (const auto& test : cases) {
        LANSyncBrowser browser(kSelf);
        int signals = 0;
        QObject::connect(&browser, &LANSyncBrowser::identifierClashChanged, [&] { ++signals; });
        browser.setOwnInstanceName(test.ownName);
        browser.update(test.results);
        EXPECT_EQ(browser.identifierClash(), test.clash) << test.what;
        EXPECT_EQ(signals, test.clash ? 1 : 0) << test.what;
        for (const LANSyncPeer& peer : browser.peers())
            EXPECT_NE(peer.id, kSelf) << test.what;
    }

    // The name arriving after the results, and the copy going away.
    LANSyncBrowser browser(kSelf);
    browser.update({result(QStringLiteral("vm"), kSelf), result(QStringLiteral("vm #2"), kSelf)});
    EXPECT_FALSE(browser.identifierClash());
    browser.setOwnInstanceName(QStringLiteral("vm"));
    EXPECT_EQ(browser.identifierClash(), QStringLiteral("vm #2"));
    browser.update({result(QStringLiteral("vm"), kSelf)});
    EXPECT_FALSE(browser.identifierClash());
}
