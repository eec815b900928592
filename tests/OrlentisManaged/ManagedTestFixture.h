#pragma once

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedTestSupport.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "Models/ManagedFeatureGate.h"
#include "OrlentisManaged/ManagedAccount.h"
#include "OrlentisManaged/ManagedConfigurationController.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace orlentis::test {

// An account whose session and organizations the test sets.
class FakeManagedAccount final : public ManagedAccount {
public:
    bool appleSession = false;
    QStringList administered;          // organizations the Apple account owns or administers
    std::optional<QString> enrolledOrganization = QStringLiteral("ORG-DEPLOYER");
    QString displayName = QStringLiteral("Example Org");
    std::optional<QString> deviceID = QStringLiteral("DEVICE-1");
    QString name = QStringLiteral("Front desk");
    bool deviceSession = true;
    QStringList calls;

    void signIn(bool apple, QStringList organizations = {})
    {
        appleSession = apple;
        administered = std::move(organizations);
        Q_EMIT changed();
    }

    bool hasAppleSession() const override { return appleSession; }
    bool administersOrganization(const QString& organizationID) const override
    {
        return appleSession && administered.contains(organizationID);
    }
    std::optional<QString> enrolledOrganizationID() const override { return enrolledOrganization; }
    QString organizationDisplayName() const override { return displayName; }
    std::optional<QString> automationDeviceID() const override { return deviceID; }
    QString deviceName() const override { return name; }
    bool deviceSessionIsUsable() const override { return deviceSession; }
    QCoro::Task<void> renameThisDevice(QString newName) override
    {
        calls.append(QStringLiteral("rename:") + newName);
        name = newName;
        co_return;
    }
    QCoro::Task<bool> enroll(QString, std::optional<QString>, DeploymentStatus) override
    {
        calls.append(QStringLiteral("enroll"));
        co_return true;
    }
    QCoro::Task<bool> reportManagedStatus(std::optional<QString>, DeploymentStatus status) override
    {
        calls.append(QStringLiteral("report:") + DeploymentStatus::playbackText(status.playback));
        co_return true;
    }
    void clearDeviceSession() override { calls.append(QStringLiteral("clearDeviceSession")); }
};

// A managed device: a settings store and Space registry, a managed file in a folder of its own
// owned by this user (root in CI), the HTTPS configuration server with its test certificate, and
// the controller on manual clocks.
struct ManagedDevice {
    QTemporaryDir folder;
    QString etc = folder.path() + QStringLiteral("/etc/orlentis");
    QString managedFile = etc + QStringLiteral("/managed.json");
    QString feedbackFile = folder.path() + QStringLiteral("/state/Orlentis/managed-feedback.json");
    std::shared_ptr<OfflineDefaultsStore> store;
    std::unique_ptr<SpaceRegistry> registry;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    std::unique_ptr<FakeServiceServer> server =
        certificate ? std::make_unique<FakeServiceServer>(certificate->serverConfiguration) : nullptr;
    FakeManagedAccount account;
    std::shared_ptr<nimbra::ManualContinuousClock> clock = std::make_shared<nimbra::ManualContinuousClock>();
    std::shared_ptr<nimbra::ManualWallClock> wall =
        std::make_shared<nimbra::ManualWallClock>(nimbra::Date::fromSecondsSinceReferenceDate(800'000'000));
    std::unique_ptr<ManagedConfigurationController> controller;
    QStringList hooks;
    bool watchSource = false;
    // Whether the download trusts the test server's certificate (read by makeController()), and
    // how long it waits for a silent server (read at each fetch).
    bool trustsServer = true;
    std::chrono::milliseconds idleTimeout{15'000};

    ManagedDevice()
    {
        QDir().mkpath(etc);
        ::chmod(QFile::encodeName(etc).constData(), 0755);
        auto database = DefaultsDatabase::open(folder.path() + QStringLiteral("/config/defaults.sqlite"));
        EXPECT_TRUE(database.has_value());
        store = std::make_shared<OfflineDefaultsStore>(*database);
        registry = std::make_unique<SpaceRegistry>(store, QStringLiteral("device"), QStringLiteral("local"));
        makeController();
    }
    ~ManagedDevice()
    {
        controller.reset();
        ManagedSpaceWriteLock::engage(std::nullopt);
        ManagedFeatureGate::shared().apply(false, ManagedDevicePolicy::unrestricted());
    }

    void makeController()
    {
        controller.reset();
        QSslConfiguration anchored = QSslConfiguration::defaultConfiguration();
        if (certificate && trustsServer)
            anchored.setCaCertificates({certificate->certificate});

        ManagedConfigurationController::Environment environment{
            .account = &account,
            .source = ManagedDictionarySource{.path = managedFile, .trustedOwner = ::getuid()},
            .feedback = ManagedFeedbackSink(feedbackFile),
            .clock = clock,
            .wallClock = wall,
            // The idle limit is read at each fetch, so a test can shorten it for a silent server only.
            .fetch = [anchored, this](QUrl url) {
                return ManagedSnapshotDownload::fetch(
                    std::move(url), ManagedSnapshotDownload::Options{.tls = anchored, .idleTimeout = idleTimeout});
            },
            .watchSource = watchSource,
        };
        controller = std::make_unique<ManagedConfigurationController>(std::move(environment));
        controller->recoverHostedSpace(*registry, store, false);
        controller->install(ManagedDeploymentHooks{
            .registry = registry.get(),
            .store = store,
            .reloadCatalogs = [this]() -> QCoro::Task<void> {
                hooks.append(QStringLiteral("reloadCatalogs"));
                co_return;
            },
            .invalidateConnections = [this](ManagedConnectionChanges changes) -> QCoro::Task<void> {
                hooks.append(QStringLiteral("invalidate:%1").arg(changes.removedCameraIDs.size()));
                co_return;
            },
            .rebind = [this] { hooks.append(QStringLiteral("rebind")); },
            .reloadAutoStart = [this] { hooks.append(QStringLiteral("reloadAutoStart")); },
            .randomUnit = [] { return 0.5; },
        });
        controller->publish();
    }

    QString documentURL(const QString& path = QStringLiteral("/org/config.json?key=s3cret")) const
    {
        return server->baseURL().toString() + path;
    }

    void writeManaged(const QJsonObject& dictionary, mode_t mode = 0644)
    {
        QFile file(managedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(dictionary).toJson());
        file.close();
        ::chmod(QFile::encodeName(managedFile).constData(), mode);
    }

    QJsonObject viewerDictionary(const QString& room = QStringLiteral("Lobby")) const
    {
        return QJsonObject{{"ConfigurationURL", documentURL()}, {"Room", room}, {"EnrollmentToken", "tok-123"},
                           {"AudioEnabled", true}};
    }

    // A viewer deployment served by the fake document server, started and through its first cycle.
    bool startViewer()
    {
        if (!server)
            return false;
        server->setFallback(FakeAnswer{.status = 200, .body = standardDocument()});
        writeManaged(viewerDictionary());
        controller->start();
        return runCycles(1);
    }

    // Starts the controller (or triggers a forced refresh) and waits for `cycles` completed cycles.
    bool runCycles(int cycles, int timeoutMs = 15000)
    {
        return waitUntil([&] { return controller->completedCycles() >= cycles; }, timeoutMs);
    }
};

} // namespace orlentis::test
