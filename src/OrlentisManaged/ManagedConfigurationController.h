#pragma once

#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedDeploymentRecord.h"
#include "CameraPersistence/ManagedDeploymentRuntime.h"
#include "CameraPersistence/ManagedDictionarySource.h"
#include "Models/ManagedDevicePolicy.h"
#include "NimbraCore/Clock.h"
#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/ContinuousClock.h"
#include "OrlentisManaged/ManagedFeedbackSink.h"
#include "OrlentisManaged/ManagedSnapshotDownload.h"
#include "OrlentisShellSeams/ShellServiceInterfaces.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDBusUnixFileDescriptor>

namespace orlentis {

class ManagedAccount;
class OfflineDefaultsStore;
class SpaceRegistry;

// Keeps the display and the system from idling while a managed display plays live video in front
// of the user: one hold on the shared screen-saver inhibition and one logind "idle:sleep" block
// inhibitor on the system bus, taken once and released once (closing logind's descriptor ends it).
class IdleSleepAssertion {
public:
    static inline const QString kReason = QStringLiteral("Orlentis live playback");
    static inline const QString kLogindWhat = QStringLiteral("idle:sleep");
    static inline const QString kLogindWhy = QStringLiteral("Orlentis managed display");

    ~IdleSleepAssertion() { release(); }
    void take();
    void release();
    bool isHeld() const { return m_held; }
    // Whether logind granted the inhibitor (none without a system bus or logind).
    bool holdsLogindInhibitor() const { return m_logind.isValid(); }

private:
    bool m_held = false;
    QDBusUnixFileDescriptor m_logind;
};

// The application side of a managed deployment: reads the managed file, owns the hosted Space's
// runtime, runs the refresh cycle (read, report, download, validate and commit, activate and lock,
// publish, feedback, next cycle) and publishes the state the shell and the managed viewer show.
// Only an owner or administrator of the deploying organization, signed in with Apple, is exempt
// from the deployment's restrictions and may remove it; nobody else, and nothing automatic.
// Main thread only.
class ManagedConfigurationController : public QObject, public ManagedDeploymentService {
    Q_OBJECT

public:
    static constexpr double kDebounceSeconds = 0.3;
    static inline const QString kHostedSpaceName = QStringLiteral("Managed");

    struct Environment {
        ManagedAccount* account = nullptr; // required; outlives the controller
        ManagedDictionarySource source;
        ManagedFeedbackSink feedback;
        std::shared_ptr<nimbra::ContinuousClock> clock; // the boot-time clock when null
        std::shared_ptr<nimbra::WallClock> wallClock;   // the system's when null
        // One download per call; ManagedSnapshotDownload::fetch when empty.
        std::function<QCoro::Task<ManagedSnapshotDownload::Outcome>(QUrl)> fetch;
        // Watches the managed file's folder for changes; tests drive the changes themselves.
        bool watchSource = true;
    };

    explicit ManagedConfigurationController(Environment environment, QObject* parent = nullptr);
    ~ManagedConfigurationController() override;

    // ManagedDeploymentService.
    bool allowsCrashReports() const override;
    void recoverHostedSpace(SpaceRegistry& registry, std::shared_ptr<OfflineDefaultsStore> store,
                            bool hasAppleSession) override;
    void install(ManagedDeploymentHooks hooks) override;
    void setIdentity(const QString& appVersion, const QString& deviceID) override;
    void publish() override;
    void start() override;
    void scenePhaseChanged(ScenePhase phase) override;
    void foregroundPlaybackChanged(bool inForeground) override;
    bool hostedSpaceReadOnly() const override { return m_hostedSpaceReadOnly; }
    bool showsManagedViewer() const override;
    std::optional<QString> hostedSpaceID() const override;
    std::optional<QString> organizationID(const std::optional<QString>& fallback) const override;
    std::expected<void, QString> removeManagedData() override;

    // Published state.
    bool deploymentPresent() const { return m_deploymentPresent; }
    ManagedDeviceRole role() const { return m_role; }
    const ManagedDevicePolicy& policy() const { return m_policy; }
    const QString& roomName() const { return m_roomName; }
    bool groupMissing() const { return m_groupMissing; }
    bool groupEmpty() const { return m_groupEmpty; }
    bool playbackAllowed() const { return m_playbackAllowed; }
    const std::optional<QUuid>& selectedGroupID() const { return m_selectedGroupID; }
    const QString& organizationName() const { return m_organizationName; }
    const QString& deviceID() const { return m_deviceID; }
    const QString& appVersion() const { return m_appVersion; }
    const std::optional<QString>& lastResult() const { return m_lastResult; }
    // The last result as a sentence that says what to fix; none without a result.
    std::optional<QString> lastResultSentence() const;
    // Why the managed file was refused, when it was.
    const std::optional<ManagedSettingsRefusal>& refusal() const { return m_refusal; }
    // False while a server's wait runs, and while a fetch is under way: one fetch at a time.
    bool canRetry() const { return m_canRetry && !m_fetchingFrom; }
    // The server a fetch of the configuration document is waiting on ("https://host"), while one is.
    const std::optional<QString>& fetchingFrom() const { return m_fetchingFrom; }
    // The sentence a running display shows over its picture while it plays on without the managed
    // file it was given last, which it refused; none otherwise.
    std::optional<QString> refusedFileNotice() const;
    const QUuid& playbackToken() const { return m_playbackToken; }
    bool showsManagedStatus() const;

    // Whether the person signed in may lift this deployment: signed in with Apple as an owner or
    // administrator of the organization whose configuration is committed here.
    bool liftedByAdministrator() const;

    // The status screen's Retry.
    void retry();
    // Replaces the waiting task with one that refreshes after 0 s or the debounce.
    void scheduleRefresh(bool immediate, bool manual);
    // Reads the managed file and starts a cycle when it changed or when forced.
    void refresh(bool force);

    // State of the refresh loop, for the shell and tests.
    std::uint64_t generation() const { return m_generation; }
    std::optional<nimbra::Date> nextAttempt() const { return m_nextAttempt; }
    bool rateLimited() const { return m_rateLimited; }
    bool sceneIsActive() const { return m_sceneIsActive; }
    bool idleSleepHeld() const { return m_sleep.isHeld(); }
    const ManagedDeploymentRuntime* runtime() const { return m_runtime.get(); }
    // Cycles that ran to their end (published and scheduled).
    int completedCycles() const { return m_completedCycles; }

    // Made once at start-up: "2.4 (118)", "2.4", "118" or empty.
    static QString currentAppVersion();
    // Uniform over [0, 1) in steps of 2^-53, from the system's random source.
    static double systemRandomUnit();

Q_SIGNALS:
    // Any published field changed (or may have): views re-read what they show.
    void changed();

private:
    ManagedSettingsRead readSource(std::optional<QString>* normalized = nullptr,
                                   ManagedDictionarySource::Reading* kept = nullptr) const;
    void publish(const ManagedSettingsRead& read, ManagedDeploymentRuntime* runtime);
    void writeFeedback(const ManagedSettingsRead& read, ManagedDeploymentRuntime* runtime);
    QCoro::Task<bool> reportStatus(ManagedDeploymentRuntime* runtime);
    QCoro::Task<void> process(ManagedSettingsRead read, ManagedDictionarySource::Reading reading,
                              std::uint64_t generation, nimbra::CancelToken cancel);
    void activateHostedSpace(const SpaceID& id);
    void scheduleNextRefresh(std::uint64_t generation, bool rateLimited, double delay);
    void startWaiter(double delay, bool force, nimbra::CancelToken& slot);
    void updateRoomMatch(ManagedDeploymentRuntime& runtime);
    void refreshPlaybackState(ManagedDeploymentRuntime& runtime);
    void updateIdleSleep();
    void accountChanged();
    std::optional<QString> deployingOrganizationID() const;
    std::optional<SpaceID> hostedSpace() const;
    nimbra::Date now() const { return m_wallClock->now(); }

    Environment m_environment;
    ManagedAccount* m_account;
    std::shared_ptr<nimbra::ContinuousClock> m_clock;
    std::shared_ptr<nimbra::WallClock> m_wallClock;
    ManagedDeploymentHooks m_hooks;
    SpaceRegistry* m_registry = nullptr;
    std::shared_ptr<OfflineDefaultsStore> m_store;

    // Published.
    bool m_deploymentPresent = false;
    ManagedDeviceRole m_role = ManagedDeviceRole::viewer;
    ManagedDevicePolicy m_policy = ManagedDevicePolicy::managedDefault();
    QString m_roomName;
    bool m_groupMissing = false;
    bool m_groupEmpty = false;
    bool m_playbackAllowed = false;
    std::optional<QUuid> m_selectedGroupID;
    QString m_organizationName;
    QString m_deviceID;
    QString m_appVersion;
    std::optional<QString> m_lastResult;
    std::optional<ManagedSettingsRefusal> m_refusal;
    std::optional<ManagedSettingsRefusal> m_loggedRefusal;
    // The last failed download of this run, for a sentence that says what to fix; a stored
    // "transport" or "http-status" from an earlier run has only its code.
    std::optional<ManagedSnapshotFailure> m_lastFailure;
    QUrl m_lastFailureURL;
    std::optional<QString> m_fetchingFrom;
    std::uint64_t m_fetchGeneration = 0;
    bool m_canRetry = true;
    bool m_hostedSpaceReadOnly = false;
    // Renewed when playback becomes allowed and when a document is committed: the viewer then
    // plays afresh.
    QUuid m_playbackToken = QUuid::createUuid();

    // The loop.
    std::unique_ptr<ManagedDeploymentRuntime> m_runtime;
    std::uint64_t m_generation = 0;
    nimbra::CancelToken m_work;
    nimbra::CancelToken m_waiter;        // the scheduled next refresh
    nimbra::CancelToken m_requestWaiter; // a requested one: a change of the file, Retry, activation
    std::optional<QString> m_lastNormalized; // a digest: the text holds the enrollment token
    ManagedSettingsRead m_lastRead;
    bool m_sceneIsActive = true;
    bool m_showedManagedViewer = false;
    bool m_foregroundPlayback = false;
    std::optional<nimbra::Date> m_nextAttempt;
    bool m_rateLimited = false;
    ManagedFetchBackoff m_backoff;
    bool m_started = false;
    bool m_lifted = false;
    int m_completedCycles = 0;
    IdleSleepAssertion m_sleep;
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace orlentis
