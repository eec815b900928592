#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectActiveDiscoveryScanner.h"
#include "CameraProtect/UniFiProtectConsoleAddressUpdater.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "CameraProtect/UniFiProtectHTTPProbe.h"

#include "FakeProtectConsole.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/HeldPort.h"
#include "Support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const nimbra::Date kNow = nimbra::Date::fromSecondsSince1970(1'700'000'000);

DiscoveredUniFiProtectSystem finding(const QString& name, const QString& host, int port,
                                     std::optional<UniFiProtectSystemIdentity> identity = std::nullopt)
{
    return DiscoveredUniFiProtectSystem::make(host.toLower() + u':' + QString::number(port), name, host, port, std::move(identity));
}

UniFiProtectSystemIdentity hardware(const QString& id)
{
    return UniFiProtectSystemIdentity::make(id, std::nullopt, std::nullopt, std::nullopt);
}

// An HTTPS endpoint on a loopback address of our choice, answering by path; `endless` streams a
// body that never ends.
class FakeConsoleEndpoint : public QTcpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool endless = false;
    };

    FakeConsoleEndpoint(const QHostAddress& address, quint16 port, QSslConfiguration tls) : m_tls(std::move(tls))
    {
        listen(address, port);
    }

    std::function<Answer(const QByteArray& path)> handler = [](const QByteArray&) { return Answer{404, "{}"}; };
    qint64 bytesSent = 0;
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(m_tls);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || buffer->isNull())
                return;
            const QByteArray path = buffer->split(' ').value(1);
            buffer->clear();
            ++requests;
            const Answer answer = handler(path);
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Type: application/json\r\n";
            if (answer.endless) {
                socket->write(head + "\r\n");
                const QByteArray chunk(16 * 1024, 'a');
                connect(socket, &QSslSocket::encryptedBytesWritten, socket, [this, socket, chunk] {
                    if (socket->encryptedBytesToWrite() < 64 * 1024) {
                        bytesSent += chunk.size();
                        socket->write(chunk);
                    }
                });
                bytesSent += chunk.size();
                socket->write(chunk);
                return;
            }
            socket->write(head + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
};

FakeConsoleEndpoint::Answer protectConsole(const QByteArray& path)
{
    if (path.startsWith("/proxy/protect"))
        return {401, R"({"error":"api.err.LoginRequired"})"};
    return {200, "<html><title>Console</title></html>"};
}

class FakeEnumerator : public LocalNetworkEnumerator {
public:
    QList<LocalIPv4Network> networks(int) const override
    {
        return {LocalIPv4Network{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), QStringLiteral("255.255.255.248"),
                                 QStringLiteral("127.0.0.0"), 29, 6}};
    }
    std::optional<QByteArray> routeTable() const override { return std::nullopt; }
};

} // namespace

TEST(DiscoveredUniFiProtectSystem, KeysPreferenceAndEndpoints)
{
    EXPECT_EQ(finding("A", "Console.LAN", 7443).discoveryKey(), QStringLiteral("console.lan:7443"));
    EXPECT_EQ(finding("A", "h", 443, UniFiProtectSystemIdentity::make(std::nullopt, QStringLiteral("AA:BB"), std::nullopt, std::nullopt))
                  .discoveryKey(),
              QStringLiteral("aa:bb"));
    EXPECT_EQ(finding("A", "h", 443, UniFiProtectSystemIdentity{}).identity, std::nullopt);
    EXPECT_EQ(finding("A", "h", 443, UniFiProtectSystemIdentity::make(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("udm")))
                  .discoveryKey(),
              QStringLiteral("h:443"));

    const auto plain80 = finding("UniFi Protect", "h", 80, hardware("HW"));
    const auto other8443 = finding("UniFi Protect", "h", 8443);
    EXPECT_EQ(other8443.preferred(plain80), other8443);
    const auto named = finding("Office", "h", 443);
    const auto unnamed = finding("UniFi Protect", "h", 443);
    EXPECT_EQ(named.preferred(unnamed), named);
    EXPECT_EQ(unnamed.preferred(named), named);
    EXPECT_EQ(finding("Office", "h", 443, hardware("x")).preferred(named).identity, std::optional(hardware("x")));

    EXPECT_EQ(finding("A", "h", 443).displayEndpoint(), QStringLiteral("h"));
    EXPECT_EQ(finding("A", "h", 80).displayEndpoint(), QStringLiteral("h:80"));
}

TEST(DiscoveredUniFiProtectSystem, SystemRecordAndGuardedReaddressing)
{
    const auto fresh = finding("  ", "10.0.0.9", 0, hardware("HW1")).systemRecord(std::nullopt, kNow);
    EXPECT_EQ(fresh.name, QStringLiteral("UniFi Protect"));
    EXPECT_EQ(fresh.port, 443);
    EXPECT_TRUE(fresh.username.isEmpty());
    EXPECT_EQ(fresh.createdAt, kNow);

    const auto existing = UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Home"), QStringLiteral("10.0.0.2"), 443,
                                                         QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("key"),
                                                         hardware("HW1"), nimbra::Date(), nimbra::Date());
    const auto moved = finding("Fake", "10.0.0.66", 443, hardware("HW1"));
    const auto record = moved.systemRecord(existing, kNow);
    EXPECT_EQ(record.id, existing.id);
    EXPECT_EQ(record.name, QStringLiteral("Home"));
    EXPECT_EQ(record.host, QStringLiteral("10.0.0.66"));
    EXPECT_EQ(record.apiKey, existing.apiKey);

    // An advertised identity alone never carries the credentials to another address.
    const QByteArray pinned("pinned-der");
    EXPECT_FALSE(moved.refreshedSystemRecord(existing, pinned, std::nullopt, false, kNow).has_value());
    EXPECT_FALSE(moved.refreshedSystemRecord(existing, pinned, QByteArray("other-der"), false, kNow).has_value());
    EXPECT_TRUE(moved.refreshedSystemRecord(existing, pinned, pinned, false, kNow).has_value());
    EXPECT_TRUE(moved.refreshedSystemRecord(existing, pinned, std::nullopt, true, kNow).has_value());
    EXPECT_TRUE(finding("Same", "10.0.0.2", 443, hardware("HW1")).refreshedSystemRecord(existing, std::nullopt, std::nullopt, false, kNow));
}

TEST(DiscoveredUniFiProtectSystem, ListingOrderIsStrict)
{
    QList<DiscoveredUniFiProtectSystem> systems{finding("x", "10.0.0.10", 443), finding("X", "10.0.0.2", 443),
                                                finding("Console 10", "h", 443), finding("Console 2", "h", 443),
                                                finding("X", "10.0.0.10", 443)};
    std::sort(systems.begin(), systems.end(), discoveryPrecedes);
    QStringList order;
    for (const auto& system : systems)
        order.append(system.name + u'@' + system.host);
    EXPECT_EQ(order, (QStringList{"Console 2@h", "Console 10@h", "X@10.0.0.2", "X@10.0.0.10", "x@10.0.0.10"}));
    for (const auto& a : systems) {
        EXPECT_FALSE(discoveryPrecedes(a, a));
        for (const auto& b : systems)
            EXPECT_FALSE(discoveryPrecedes(a, b) && discoveryPrecedes(b, a));
    }
}

TEST(UniFiProtectHTTPFingerprint, Scores)
{
    const UniFiProtectProbeTarget target{QStringLiteral("http"), QStringLiteral("10.0.0.5"), 80, QStringLiteral("gateway")};
    const auto observe = [&](int status, QByteArray body) {
        UniFiProtectHTTPObservation observation;
        observation.url = QUrl(QStringLiteral("http://10.0.0.5:80/"));
        observation.statusCode = status;
        observation.data = std::move(body);
        return observation;
    };
    UniFiProtectHTTPFingerprint both(target);
    both.update(observe(200, "UniFi OS – Protect"), QStringLiteral("/"));
    EXPECT_EQ(both.score, 4);
    EXPECT_TRUE(both.isConclusive());
    EXPECT_EQ(both.discoveredSystem().port, 443);
    EXPECT_EQ(both.discoveredSystem().id, QStringLiteral("10.0.0.5:443"));

    UniFiProtectHTTPFingerprint uniFiOnly(target);
    for (const QString& path : UniFiProtectHTTPProbe::probePaths())
        uniFiOnly.update(observe(200, "unifi"), path);
    EXPECT_EQ(uniFiOnly.score, 8);
    EXPECT_FALSE(uniFiOnly.isIdentified());

    UniFiProtectHTTPFingerprint login(target);
    login.update(observe(401, R"({"code":"api.err.LoginRequired"})"), QStringLiteral("/proxy/protect/api/bootstrap"));
    EXPECT_EQ(login.score, 3);
    UniFiProtectHTTPFingerprint paymentRequired(target);
    paymentRequired.update(observe(402, R"({"code":"api.err.LoginRequired"})"), QStringLiteral("/proxy/protect/api/bootstrap"));
    EXPECT_EQ(paymentRequired.score, 2);
}

class UniFiProtectProbeTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(test::temporaryHome() + QStringLiteral("/probe"));
        certificate = test::TestCertificate::make(test::temporaryHome() + QStringLiteral("/probe"));
        ASSERT_TRUE(certificate.has_value());
    }
    std::optional<test::TestCertificate> certificate;
};

TEST_F(UniFiProtectProbeTests, IdentifiesALoginRequiredConsoleAndCapsAnEndlessBody)
{
    FakeConsoleEndpoint console(QHostAddress(QStringLiteral("127.0.0.2")), 0, certificate->serverConfiguration);
    ASSERT_TRUE(console.isListening());
    console.handler = protectConsole;
    UniFiProtectHTTPProbe probe(std::chrono::milliseconds(5000));
    std::optional<std::optional<DiscoveredUniFiProtectSystem>> found;
    [&]() -> QCoro::Task<> {
        found = co_await probe.probe({QStringLiteral("https"), QStringLiteral("127.0.0.2"), console.serverPort(), QStringLiteral("test")});
    }();
    ASSERT_TRUE(test::waitUntil([&] { return found.has_value(); }, 20000));
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ((*found)->port, console.serverPort());
    EXPECT_EQ(console.requests, 4);

    FakeConsoleEndpoint endless(QHostAddress(QStringLiteral("127.0.0.3")), 0, certificate->serverConfiguration);
    endless.handler = [](const QByteArray&) { return FakeConsoleEndpoint::Answer{200, {}, true}; };
    std::optional<std::optional<UniFiProtectHTTPObservation>> observed;
    [&]() -> QCoro::Task<> {
        observed = co_await probe.fetch({QStringLiteral("https"), QStringLiteral("127.0.0.3"), endless.serverPort(), QStringLiteral("test")},
                                        QStringLiteral("/"));
    }();
    ASSERT_TRUE(test::waitUntil([&] { return observed.has_value(); }, 20000));
    ASSERT_TRUE(observed->has_value());
    EXPECT_EQ((*observed)->data.size(), 64 * 1024);
    EXPECT_EQ((*observed)->statusCode, 200);
}

TEST_F(UniFiProtectProbeTests, ScannerReportsFoundThenSortedFinishedAndCancelEndsQuietly)
{
    FakeConsoleEndpoint first(QHostAddress(QStringLiteral("127.0.0.3")), 0, certificate->serverConfiguration);
    ASSERT_TRUE(first.isListening());
    FakeConsoleEndpoint second(QHostAddress(QStringLiteral("127.0.0.2")), first.serverPort(), certificate->serverConfiguration);
    ASSERT_TRUE(second.isListening());
    first.handler = protectConsole;
    second.handler = protectConsole;
    UniFiProtectActiveDiscoveryScanner::Options options;
    options.portScanner = std::make_shared<LocalNetworkPortScanner>(std::make_shared<FakeEnumerator>());
    options.hostNames = {};
    const auto configuration = UniFiProtectActiveDiscoveryConfiguration::make({first.serverPort()}, 0.5, 5, 8, 4, 8, 16);

    UniFiProtectActiveDiscoveryScanner scanner(options);
    std::vector<UniFiProtectActiveDiscoveryEvent> events;
    bool ended = false;
    QObject::connect(&scanner, &UniFiProtectActiveDiscoveryScanner::eventArrived, [&](const auto& event) { events.push_back(event); });
    QObject::connect(&scanner, &UniFiProtectActiveDiscoveryScanner::ended, [&] { ended = true; });
    scanner.start({}, configuration);
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, 60000));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, UniFiProtectActiveDiscoveryEvent::Kind::found);
    EXPECT_EQ(events[1].kind, UniFiProtectActiveDiscoveryEvent::Kind::found);
    ASSERT_EQ(events[2].kind, UniFiProtectActiveDiscoveryEvent::Kind::finished);
    ASSERT_EQ(events[2].systems.size(), 2);
    EXPECT_EQ(events[2].systems[0].host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(events[2].systems[1].host, QStringLiteral("127.0.0.3"));

    UniFiProtectActiveDiscoveryScanner cancelled(options);
    std::vector<UniFiProtectActiveDiscoveryEvent> after;
    bool cancelledEnded = false;
    QObject::connect(&cancelled, &UniFiProtectActiveDiscoveryScanner::eventArrived, [&](const auto& event) { after.push_back(event); });
    QObject::connect(&cancelled, &UniFiProtectActiveDiscoveryScanner::ended, [&] { cancelledEnded = true; });
    cancelled.start({}, configuration);
    cancelled.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return cancelledEnded; }, 60000));
    for (const auto& event : after)
        EXPECT_NE(event.kind, UniFiProtectActiveDiscoveryEvent::Kind::finished);
}

TEST(UniFiProtectDiscoveryStore, ServicesMergeByKeyAndLeaveWithTheLastOne)
{
    UniFiProtectDiscoveryStore::Options options;
    options.useAvahi = false;
    UniFiProtectDiscoveryStore store(options);
    store.start();
    using Key = UniFiProtectDiscoveryStore::ServiceKey;
    const Key lo{1, 0, QStringLiteral("Console"), QStringLiteral("_uum._tcp"), QStringLiteral("local")};
    const Key eth{2, 0, QStringLiteral("Console"), QStringLiteral("_uum._tcp"), QStringLiteral("local")};
    UniFiProtectDiscoveryStore::ResolvedService resolved{QStringLiteral("Console"), QStringLiteral("udm.local"), QStringLiteral("192.168.1.2"),
                                                         true, 0, {{"hwid", "HW1"}, {"name", "udm"}}};
    store.serviceResolved(lo, resolved);
    store.serviceResolved(eth, resolved);
    ASSERT_EQ(store.systems().size(), 1);
    EXPECT_EQ(store.systems()[0].port, 443);
    EXPECT_EQ(store.systems()[0].identity->hardwareID, std::optional(QStringLiteral("HW1")));
    EXPECT_EQ(store.systems()[0].identity->shortName, std::optional(QStringLiteral("udm")));
    store.serviceRemoved(lo);
    EXPECT_EQ(store.systems().size(), 1);
    store.serviceRemoved(eth);
    EXPECT_TRUE(store.systems().empty());

    // A new TXT identity moves the service to its new key; IPv6 only gives the host name; a
    // blank name reads "UniFi Protect"; an address outside the local network is not believed.
    store.serviceResolved(lo, resolved);
    resolved.txt = {{"hardware_id", "HW2"}};
    store.serviceResolved(lo, resolved);
    ASSERT_EQ(store.systems().size(), 1);
    EXPECT_EQ(store.systems()[0].discoveryKey(), QStringLiteral("hw2"));
    store.serviceResolved(eth, {QStringLiteral("  "), QStringLiteral("nvr.local"), QStringLiteral("fe80::1"), false, 7443, {}});
    store.serviceResolved(Key{3, 0, "Far", "_uum._tcp", "local"}, {QStringLiteral("Far"), {}, QStringLiteral("8.8.8.8"), true, 443, {}});
    ASSERT_EQ(store.systems().size(), 2);
    EXPECT_EQ(store.systems()[1].name, QStringLiteral("UniFi Protect"));
    EXPECT_EQ(store.systems()[1].displayEndpoint(), QStringLiteral("nvr.local:7443"));
    EXPECT_EQ(UniFiProtectDiscoveryStore::txtIdentity({{"other", "x"}}), std::nullopt);
}

TEST(UniFiProtectDiscoveryStore, AMissingDaemonNamesWhatNeedsIt)
{
    test::NoSystemBus noSystemBus;
    UniFiProtectDiscoveryStore store(UniFiProtectDiscoveryStore::Options{});
    store.start();
    EXPECT_TRUE(test::waitUntil([&] { return store.lastError().has_value(); }));
    EXPECT_EQ(store.lastError().value_or(QString()),
              QStringLiteral("UniFi Protect discovery failed: Finding consoles on the network needs the Avahi daemon. Start "
                             "avahi-daemon, then try again."));
    store.stop();
}

TEST(UniFiProtectDiscoveryStore, ScanFlagsFollowTheRunAndACancelledScanNeverCompletes)
{
    UniFiProtectDiscoveryStore::Options options;
    options.useAvahi = false;
    options.scanner.portScanner = std::make_shared<LocalNetworkPortScanner>(std::make_shared<FakeEnumerator>());
    options.scanner.hostNames = {};
    UniFiProtectDiscoveryStore store(options);
    // A port nothing listens on, held so that no other test can: the scan finds nothing and ends.
    const test::HeldPort reserved;
    ASSERT_TRUE(reserved.isHeld());
    const quint16 port = reserved.port();
    const auto configuration = UniFiProtectActiveDiscoveryConfiguration::make({port}, 0.2, 1, 8, 4, 8, 16);

    store.scan({}, configuration);
    EXPECT_TRUE(store.isActivelyScanning());
    store.stop();
    EXPECT_FALSE(store.isActivelyScanning());
    EXPECT_FALSE(store.hasActiveScan());

    store.scan({}, configuration);
    ASSERT_TRUE(test::waitUntil([&] { return store.hasActiveScan(); }, 30000));
    EXPECT_FALSE(store.isActivelyScanning());
    EXPECT_TRUE(store.systems().isEmpty());
}

// Discovery moves a stored console by identity only when the new address presents the pinned leaf.
TEST(UniFiProtectConsoleAddressUpdaterTests, MovesAConsoleOnlyOnItsPinnedCertificate)
{
    test::FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    const QByteArray pinnedLeaf = console.certificate->certificate.toDer();
    const QByteArray otherLeaf = console.otherCertificate->certificate.toDer();
    // The handshake reads the leaf a real address presents.
    std::optional<std::optional<QByteArray>> read;
    [](std::optional<std::optional<QByteArray>>& out, int port) -> QCoro::Task<> {
        out = co_await UniFiProtectConsoleAddressUpdater::presentedCertificate(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(5));
    }(read, console.port());
    ASSERT_TRUE(test::waitUntil([&] { return read.has_value(); }, 10000));
    EXPECT_EQ(*read, std::optional(pinnedLeaf));

    auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/readdress.sqlite"));
    ASSERT_TRUE(database.has_value());
    auto store = std::make_shared<OfflineDefaultsStore>(*database);
    auto pins = std::make_shared<UniFiProtectCertificatePins>(store);
    UniFiProtectSystemCatalog catalog(SpaceStore{store, SpaceID(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"))});
    const auto system = [](const char* id, const char* host, const char* hardwareID) {
        UniFiProtectSystemRecord record;
        record.id = QUuid(QString::fromLatin1(id));
        record.name = QStringLiteral("Console");
        record.host = QString::fromLatin1(host);
        record.port = 443;
        record.apiKey = QStringLiteral("key");
        UniFiProtectSystemIdentity identity;
        identity.hardwareID = QString::fromLatin1(hardwareID);
        record.identity = identity;
        return record;
    };
    const auto pinned = system("{11111111-1111-4111-8111-111111111111}", "192.168.1.10", "HW-PINNED");
    const auto impostor = system("{22222222-2222-4222-8222-222222222222}", "192.168.1.20", "HW-IMPOSTOR");
    const auto unpinned = system("{33333333-3333-4333-8333-333333333333}", "192.168.1.30", "HW-UNPINNED");
    for (const auto& record : {pinned, impostor, unpinned}) {
        auto written = catalog.upsert(record);
        ASSERT_TRUE(test::waitUntil([&] { return written.isFinished(); }));
    }
    (void)pins->evaluate(pinned.host, 443, QSslCertificate(pinnedLeaf, QSsl::Der));
    (void)pins->evaluate(impostor.host, 443, QSslCertificate(pinnedLeaf, QSsl::Der));

    // Each new address presents a leaf: the pinned console's own, another one for the impostor.
    QStringList fetched;
    UniFiProtectConsoleAddressUpdater updater(pins, [&](QString host, std::int64_t) -> QCoro::Task<std::optional<QByteArray>> {
        fetched.append(host);
        co_return host == QStringLiteral("192.168.1.11") ? pinnedLeaf : otherLeaf;
    });
    const auto found = [](const char* host, const char* hardwareID) {
        UniFiProtectSystemIdentity identity;
        identity.hardwareID = QString::fromLatin1(hardwareID);
        return DiscoveredUniFiProtectSystem::make(QString::fromLatin1(hardwareID), QStringLiteral("UniFi Protect"), QString::fromLatin1(host),
                                                  443, identity);
    };
    std::optional<int> moved;
    QObject::connect(&updater, &UniFiProtectConsoleAddressUpdater::passFinished, [&](int count) { moved = count; });
    updater.discoveriesChanged({found("192.168.1.11", "HW-PINNED"), found("192.168.1.21", "HW-IMPOSTOR"),
                                found("192.168.1.31", "HW-UNPINNED"), found("192.168.1.99", "HW-STRANGER")},
                               catalog);
    ASSERT_TRUE(test::waitUntil([&] { return moved.has_value(); }, 10000));
    EXPECT_EQ(*moved, 1);
    // No pin, no handshake: the unpinned console waits for the person's pick.
    EXPECT_EQ(fetched, (QStringList{"192.168.1.11", "192.168.1.21"}));
    const auto hostOf = [&](const QUuid& id) {
        for (const auto& record : catalog.systems()) {
            if (record.id == id)
                return record.host;
        }
        return QString();
    };
    EXPECT_EQ(hostOf(pinned.id), QStringLiteral("192.168.1.11"));
    EXPECT_EQ(hostOf(impostor.id), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(hostOf(unpinned.id), QStringLiteral("192.168.1.30"));
    // The leaf is pinned under the new address as well.
    EXPECT_EQ(pins->certificate(QStringLiteral("192.168.1.11"), 443), std::optional(pinnedLeaf));

    // An updater that goes with a pass still waiting (the app quitting) leaves that pass undone.
    const qsizetype fetchedBefore = fetched.size();
    auto leaving = std::make_unique<UniFiProtectConsoleAddressUpdater>(pins, [&](QString host, std::int64_t) -> QCoro::Task<std::optional<QByteArray>> {
        fetched.append(host);
        co_return pinnedLeaf;
    });
    leaving->discoveriesChanged({found("192.168.1.12", "HW-PINNED")}, catalog);
    leaving.reset();
    // The pass would have run on the next turn of the event loop; give it a few hundred.
    (void)test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fetched.size(), fetchedBefore);
    EXPECT_EQ(hostOf(pinned.id), QStringLiteral("192.168.1.11"));
}
