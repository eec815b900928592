#include "OrlentisLANSync/LANSyncCoordinator.h"
#include "OrlentisLANSync/LANSyncSettingsView.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/ConfigurationValueReader.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>

#include <iterator>
#include <utility>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace orlentis;
using test::rtspCamera;
using namespace orlentis::test;

namespace {

using Kind = LANSyncPusher::Phase::Kind;
using Tint = LANSyncSettingsView::Tint;

LANSyncPusher::Phase phase(Kind kind, LANSyncOutcome outcome = LANSyncOutcome::failed,
                           std::optional<QString> message = std::nullopt)
{
    LANSyncPusher::Phase result;
    result.kind = kind;
    LANSyncPeer peer;
    peer.id = QStringLiteral("0011223344556677");
    peer.name = QStringLiteral("Desk 2");
    result.peer = std::move(peer);
    result.code = QStringLiteral("123 456");
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

// One device: its own database, Space, catalog and coordinator, listening on loopback.
struct Device {
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<SpaceRegistry> registry;
    std::unique_ptr<CameraCatalog> cameras;
    std::unique_ptr<LANSyncCoordinator> coordinator;

    Device(const QString& name, const QString& identifier)
    {
        store = std::make_shared<OfflineDefaultsStore>(
            *DefaultsDatabase::open(temporaryHome() + QLatin1Char('/') + identifier + QStringLiteral(".sqlite")));
        registry = std::make_unique<SpaceRegistry>(store, identifier, std::nullopt);
        cameras = std::make_unique<CameraCatalog>(registry->activeStore(), nullptr);
        LANSyncCoordinator::Environment environment;
        environment.listenAddress = QHostAddress::LocalHost;
        environment.advertises = false;
        environment.hardwareModel = [] { return QStringLiteral("ThinkStation P3"); };
        environment.deviceName = [name](const QString&) { return name; };
        coordinator = std::make_unique<LANSyncCoordinator>(
            *registry, *cameras, identifier, [this]() -> QCoro::Task<void> { co_await cameras->load(); }, environment);
    }

    void add(const CameraRecord& record)
    {
        auto added = cameras->upsert(record);
        ASSERT_TRUE(waitUntil([&] { return added.isFinished(); }));
    }
};

template <typename T>
T* child(QWidget& root, const QString& name)
{
    for (T* widget : root.findChildren<T*>(name)) {
        if (!widget->isHidden())
            return widget;
    }
    return nullptr;
}

QString noticeTitle(QWidget& root)
{
    auto* notice = child<SettingsNotice>(root, QStringLiteral("sendNotice"));
    return notice ? notice->titleLabel()->text() : QString();
}

class LANSyncSettingsTest : public ::testing::Test {
protected:
private:
    NoSystemBus m_noSystemBus; // the browser talks to no Avahi daemon of this machine
};

} // namespace

TEST(LANSyncSettingsViewTest, SendNoticeFollowsThePhaseAndTheAnswer)
{
    struct Case {
        LANSyncPusher::Phase phase;
        QString title;
        std::optional<QString> message;
        Tint tint;
        QStringList buttons;
    };
    const QList<Case> cases{
        {phase(Kind::connecting), "Connecting to Desk 2", std::nullopt, Tint::accent, {"Cancel"}},
        {phase(Kind::confirming), "Check the code with Desk 2",
         "Both devices show the code 123 456. If the codes match, press Codes Match, then confirm on Desk 2.",
         Tint::accent, {"Codes Match", "Cancel"}},
        {phase(Kind::waiting), "Waiting for Desk 2", "Confirm on Desk 2. Both devices show the code 123 456.",
         Tint::accent, {"Cancel"}},
        {phase(Kind::finished, LANSyncOutcome::accepted, "ignored"), "Sent to Desk 2",
         "Desk 2 replaced its configuration with this device's.", Tint::green, {"Done"}},
        {phase(Kind::finished, LANSyncOutcome::declined), "Desk 2 declined", "Nothing changed on Desk 2.",
         Tint::orange, {"Done"}},
        {phase(Kind::finished, LANSyncOutcome::declined, "Not today."), "Desk 2 declined", "Not today.",
         Tint::orange, {"Done"}},
        {phase(Kind::finished, LANSyncOutcome::busy), "Desk 2 is busy",
         "It is showing another device's offer. Try again in a moment.", Tint::orange, {"Done"}},
        {phase(Kind::finished, LANSyncOutcome::incompatible), "Desk 2 couldn't read the configuration",
         "Update Orlentis on both devices, then try again.", Tint::orange, {"Done"}},
        {phase(Kind::finished, LANSyncOutcome::failed), "Desk 2 couldn't apply the configuration",
         "Nothing changed on Desk 2.", Tint::red, {"Done"}},
        {phase(Kind::failed, LANSyncOutcome::failed, "The other device did not answer."), "Couldn't send to Desk 2",
         "The other device did not answer.", Tint::red, {"Done"}},
    };
    EXPECT_FALSE(LANSyncSettingsView::sendNotice(phase(Kind::idle)));
    for (const auto& c : cases) {
        const auto notice = LANSyncSettingsView::sendNotice(c.phase);
        ASSERT_TRUE(notice) << c.title.toStdString();
        EXPECT_EQ(notice->title, c.title);
        EXPECT_EQ(notice->message, c.message) << c.title.toStdString();
        EXPECT_EQ(notice->tint, c.tint) << c.title.toStdString();
        QStringList buttons;
        for (const auto& button : notice->buttons)
            buttons.append(button.title);
        EXPECT_EQ(buttons, c.buttons) << c.title.toStdString();
    }
}

// "What Is Sent" names each kind of record a configuration carries, in the person's words: read
// from the panel the page shows.
TEST_F(LANSyncSettingsTest, WhatIsSentNamesEveryKindTheConfigurationCarries)
{
    using Kind = ConfigurationValueReader::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::cameraRecords, "Cameras"},
        {Kind::cameraGroups, "groups"},
        {Kind::uniFiProtectSystems, "UniFi Protect systems"},
        {Kind::rhombusOrganizations, "Rhombus organizations"},
        {Kind::libraryFolders, "folders"},
        {Kind::automation, "automations"},
    };
    static_assert(std::size(kinds) == std::size_t(Kind::automation) + 1, "a kind the text must name");
    Device device(QStringLiteral("Back Office"), QStringLiteral("SENDER-ID"));
    LANSyncSettingsView page(*device.coordinator);
    page.resize(900, 1400);
    page.show();
    QString text;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* panel : page.findChildren<WorkspacePanel*>()) {
            if (panel->titleLabel()->text() != QStringLiteral("What Is Sent"))
                continue;
            for (auto* label : panel->findChildren<DesignLabel*>()) {
                if (label != panel->titleLabel() && label != panel->subtitleLabel() && label->isVisible())
                    text = label->text();
            }
        }
        return !text.isEmpty();
    }));
    for (const auto& [kind, words] : kinds)
        EXPECT_TRUE(text.contains(QString::fromLatin1(words))) << words << " is not named in: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("API keys"))) << text.toStdString();
}

TEST(LANSyncSettingsViewTest, DiscoveryErrorAndReceivingRows)
{
    const QString avahi = QStringLiteral("LAN Sync needs the Avahi daemon. Start avahi-daemon, then try again.");
    EXPECT_FALSE(LANSyncSettingsView::discoveryError(std::nullopt, std::nullopt));
    EXPECT_EQ(LANSyncSettingsView::discoveryError(std::nullopt, avahi), avahi);
    EXPECT_EQ(LANSyncSettingsView::discoveryError(QStringLiteral("Address in use"), avahi), QStringLiteral("Address in use"));
    EXPECT_EQ(LANSyncSettingsView::discoveryError(QString(400, QLatin1Char('x')), std::nullopt)->size(), 300);

    EXPECT_EQ(LANSyncSettingsView::receivingText(true, true, true), QStringLiteral("Ready"));
    EXPECT_EQ(LANSyncSettingsView::receivingText(false, true, true), QStringLiteral("Not available"));
    EXPECT_EQ(LANSyncSettingsView::receivingText(false, false, true), QStringLiteral("Starting"));
    EXPECT_EQ(LANSyncSettingsView::receivingText(false, false, false), QStringLiteral("Off"));
}

// A discovery that failed is named for what a person loses, never for another platform's
// service, and nothing spins beside it; once the daemon answers again, the search shows again.
TEST_F(LANSyncSettingsTest, AFailedDiscoveryStopsTheSearchItShows)
{
    Device device(QStringLiteral("Back Office"), QStringLiteral("SENDER-ID"));
    LANSyncSettingsView page(*device.coordinator);
    page.resize(900, 1400);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) != nullptr; }));

    const QString avahi = QStringLiteral("LAN Sync needs the Avahi daemon. Start avahi-daemon, then try again.");
    device.coordinator->browser().browserChanged(LANSyncBrowser::State::failed, avahi);
    ASSERT_TRUE(waitUntil([&] { return child<SettingsNotice>(page, QStringLiteral("discoveryNotice")) != nullptr; }));
    auto* notice = child<SettingsNotice>(page, QStringLiteral("discoveryNotice"));
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("LAN Sync cannot find devices"));
    EXPECT_EQ(notice->messageLabel()->text(), avahi);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) == nullptr; }));
    EXPECT_TRUE(child<QWidget>(page, QStringLiteral("notLookingForDevices")));
    QWidget* peers = child<QWidget>(page, QStringLiteral("nearbyDevices"));
    ASSERT_TRUE(peers);
    for (QProgressBar* bar : peers->findChildren<QProgressBar*>())
        EXPECT_TRUE(bar->isHidden()) << "no spinner beside the failure";

    device.coordinator->browser().browserChanged(LANSyncBrowser::State::ready);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) != nullptr; }));
    EXPECT_FALSE(child<SettingsNotice>(page, QStringLiteral("discoveryNotice")));
}

// A copy of this computer announces this device's identifier: the list names it and says why the
// two cannot find each other, instead of looking for ever.
TEST_F(LANSyncSettingsTest, ACopyOfThisComputerIsNamedInsteadOfLookingForEver)
{
    Device device(QStringLiteral("vm"), QStringLiteral("CLONED-ID"));
    LANSyncSettingsView page(*device.coordinator);
    page.resize(900, 1400);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) != nullptr; }));

    const auto service = [&](const QString& name, const QString& host) {
        LANSyncBrowser::Result result;
        result.instanceName = name;
        result.txt = {{"id", device.coordinator->device().id.toUtf8()}, {"v", "2"}, {"m", "ThinkStation P3"}, {"p", "Linux"}};
        result.endpoint = {host, 5000};
        return result;
    };
    LANSyncBrowser& browser = device.coordinator->browser();
    browser.setOwnInstanceName(QStringLiteral("vm"));
    browser.update({service(QStringLiteral("vm"), QStringLiteral("127.0.0.1")),
                    service(QStringLiteral("vm #2"), QStringLiteral("10.0.0.7"))});
    ASSERT_TRUE(waitUntil([&] { return child<DesignLabel>(page, QStringLiteral("identifierClash")) != nullptr; }));
    EXPECT_EQ(child<DesignLabel>(page, QStringLiteral("identifierClash"))->text(),
              QStringLiteral("Another device, “vm #2”, uses this device's identifier, so the two cannot find each other. A "
                             "computer copied from another keeps its machine identifier: give one of them a new one."));
    EXPECT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) == nullptr; }))
        << "still looking for ever";

    browser.update({service(QStringLiteral("vm"), QStringLiteral("127.0.0.1"))});
    ASSERT_TRUE(waitUntil([&] { return child<DesignLabel>(page, QStringLiteral("identifierClash")) == nullptr; }));
    EXPECT_TRUE(child<QWidget>(page, QStringLiteral("lookingForDevices")));
}

TEST_F(LANSyncSettingsTest, APushFromThePageReachesTheOtherDevice)
{
    Device receiving(QStringLiteral("Front Desk"), QStringLiteral("RECEIVER-ID"));
    receiving.add(rtspCamera(QStringLiteral("Porch")));
    Device sending(QStringLiteral("Back Office"), QStringLiteral("SENDER-ID"));
    sending.add(rtspCamera(QStringLiteral("Drive")));
    receiving.coordinator->updateRunning(false);
    ASSERT_TRUE(receiving.coordinator->receiver().port());

    LANSyncSettingsView page(*sending.coordinator);
    page.resize(900, 1400);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(page, QStringLiteral("lookingForDevices")) != nullptr; }))
        << "no device found yet";

    // Play the daemon: the receiver is found, a name with markup shows literally.
    const LANSyncDevice device = receiving.coordinator->device();
    sending.coordinator->browser().update({LANSyncBrowser::Result{
        QStringLiteral("Front Desk"),
        {{"v", "2"}, {"id", device.id.toUtf8()}, {"m", "ThinkStation P3"}, {"p", "Linux"}},
        {QStringLiteral("127.0.0.1"), *receiving.coordinator->receiver().port()},
        std::nullopt}});
    const QString rowName = QStringLiteral("peer.") + device.id;
    ASSERT_TRUE(waitUntil([&] { return child<SettingsButtonRow>(page, rowName) != nullptr; }));
    SettingsButtonRow* row = child<SettingsButtonRow>(page, rowName);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Send to Front Desk"));
    // Rows get their full height on a page filled while it is shown.
    ASSERT_TRUE(waitUntil([&] { return row->height() == row->heightForWidth(row->width()); }))
        << row->height() << " of " << row->heightForWidth(row->width());
    row->click();

    ASSERT_TRUE(waitUntil([&] { return noticeTitle(page) == u"Check the code with Front Desk"; }, 20000));
    EXPECT_FALSE(child<QWidget>(page, QStringLiteral("lanSync.refresh"))->isEnabled()) << "disabled while sending";
    EXPECT_FALSE(child<SettingsButtonRow>(page, rowName)->isEnabled());
    ASSERT_TRUE(receiving.coordinator->pendingOffer());
    EXPECT_TRUE(child<SettingsNotice>(page, QStringLiteral("sendNotice"))
                    ->messageLabel()
                    ->text()
                    .contains(receiving.coordinator->pendingOffer()->verificationCode));
    child<QAbstractButton>(page, QStringLiteral("sendNotice.Codes Match"))->click();
    receiving.coordinator->receiver().accept(receiving.coordinator->pendingOffer()->id);

    ASSERT_TRUE(waitUntil([&] { return noticeTitle(page) == u"Sent to Front Desk"; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return receiving.cameras->cameras().size() == 1; }, 20000));
    EXPECT_EQ(receiving.cameras->cameras().front().name, QStringLiteral("Drive"));
    child<QAbstractButton>(page, QStringLiteral("sendNotice.Done"))->click();
    ASSERT_TRUE(waitUntil([&] { return noticeTitle(page).isEmpty(); }));
    EXPECT_TRUE(child<QWidget>(page, QStringLiteral("lanSync.refresh"))->isEnabled());

    // The receiving side's page shows what arrived and offers the way back.
    LANSyncSettingsView received(*receiving.coordinator);
    received.resize(900, 1400);
    received.show();
    ASSERT_TRUE(waitUntil([&] { return child<SettingsNotice>(received, QStringLiteral("receiptNotice")) != nullptr; }));
    EXPECT_EQ(child<SettingsNotice>(received, QStringLiteral("receiptNotice"))->titleLabel()->text(),
              QStringLiteral("Received from Back Office"));
    ASSERT_TRUE(waitUntil([&] { return child<SettingsButtonRow>(received, QStringLiteral("restorePrevious")) != nullptr; }));
    auto* origin = child<SettingsValueRow>(received, QStringLiteral("receivedFrom"));
    ASSERT_TRUE(origin);
    EXPECT_EQ(child<SettingsValueRow>(received, QStringLiteral("receiving"))->valueLabel()->text(), QStringLiteral("Ready"));
}

TEST(SettingsWorkspaceViewTest, SectionsLayoutAndVersion)
{
    QStringList titles;
    for (const auto& info : SettingsWorkspaceView::sections())
        titles.append(info.title);
    EXPECT_EQ(titles, (QStringList{"Account", "Playback", "Menu Bar", "Captures", "LAN Sync", "Support", "Our Apps"}));
    EXPECT_EQ(SettingsWorkspaceView::section(QStringLiteral("lanSync")), SettingsSection::lanSync);
    EXPECT_FALSE(SettingsWorkspaceView::section(QStringLiteral("LANSync")));

    nimbra::BundleInfo bundle;
    bundle.infoDictionary.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1"));
    EXPECT_EQ(SettingsWorkspaceView::versionText(bundle), QStringLiteral("Version 2.1 (?)"));
    bundle.infoDictionary.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("140"));
    EXPECT_EQ(SettingsWorkspaceView::versionText(bundle), QStringLiteral("Version 2.1 (140)"));
    EXPECT_EQ(SettingsWorkspaceView::versionText({}), QStringLiteral("Version ? (?)"));

    QString bound = QStringLiteral("playback");
    SettingsPageInputs inputs;
    inputs.section = bound;
    inputs.setSection = [&](const QString& section) { bound = section; };
    SettingsWorkspaceView workspace(inputs, {.bundle = bundle});
    workspace.resize(899, 700);
    workspace.show();
    EXPECT_FALSE(workspace.isWide());
    EXPECT_TRUE(workspace.sectionBar()->isVisible());
    EXPECT_FALSE(workspace.sidebar()->isVisible());
    EXPECT_EQ(workspace.shownSection(), SettingsSection::playback);
    workspace.resize(900, 700);
    EXPECT_TRUE(workspace.isWide());
    EXPECT_TRUE(workspace.sidebar()->isVisible());
    EXPECT_FALSE(workspace.sectionBar()->isVisible());
    EXPECT_EQ(workspace.shownSection(), SettingsSection::playback) << "the section survives the switch";

    // A click only writes the binding; the page follows when the owner says so.
    workspace.sidebar()->rows().at(4)->click();
    EXPECT_EQ(bound, QStringLiteral("lanSync"));
    EXPECT_EQ(workspace.shownSection(), SettingsSection::playback);
    workspace.showSection(bound);
    EXPECT_EQ(workspace.shownSection(), SettingsSection::lanSync);
    EXPECT_EQ(workspace.sectionPage()->objectName(), QStringLiteral("settings.lanSync"))
        << "without a coordinator LAN Sync is unavailable";
}
