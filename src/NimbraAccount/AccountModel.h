#pragma once

#include "NimbraAccount/AccountStore.h"
#include "NimbraAccount/BrowserSession.h"
#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/Clock.h"
#include "NimbraCore/DeviceDescription.h"
#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ServiceStatus.h"
#include "NimbraCore/StoredAccount.h"
#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/NimbraClient.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {
class DefaultsDatabase;
}

namespace nimbra {

class NetworkConnectivity;

// The service framework's own model of this device's account with the maker's service, for a host
// that shows the framework's shared account sections: the stored account and the last service
// status restored at once, a daily check-in with backoff, the browser sign-in, sign-out, account
// deletion and the support upload. Every account change goes through persist(), which guards the
// keyring write with a restore marker in the defaults. Its keyring item and defaults keys are its
// own (KeychainServices, Storage): sharing the application's names would overwrite the
// application's account. Main thread; observers learn of real changes through changed().
class AccountModel : public QObject {
    Q_OBJECT
public:
    enum class Activity { idle, signingIn, signingOut, deleting };

    struct Notice {
        QString title;
        QString text;
        bool operator==(const Notice&) const = default;
    };

    // The two defaults keys: prefix + ".serviceSnapshot" and prefix + ".suppressAccountRestore".
    struct Storage {
        QString snapshotKey;
        QString suppressAccountRestoreKey;
        explicit Storage(const QString& prefix);
        // Prefix "Nimbra", apart from the application's "Orlentis." keys.
        static Storage standard();
    };

    // The keyring service of the account item: the bundle identifier + ".nimbra.account", apart
    // from the application's own bundle identifier + ".account".
    struct KeychainServices {
        QString account;
        explicit KeychainServices(const QString& bundleID);
    };

    enum class AppleCredentialState { revoked, authorized, notFound, transferred };

    // Waits for the duration; false when cancelled first.
    using LoopSleep = std::function<QCoro::Task<bool>(std::chrono::nanoseconds, CancelToken)>;
    using AppleCredentialCheck =
        std::function<QCoro::Task<std::expected<AppleCredentialState, NimbraError>>(QString appleUserID)>;
    // Opens the start address and answers the callback address, or nothing when the browser was
    // closed without one.
    using OpenBrowser = std::function<QCoro::Task<BrowserSession::Result>(QUrl url, QString callbackScheme)>;

    // The optional pieces of construction; an absent one takes its default.
    struct Options {
        std::optional<DeviceDescription> device = {};
        std::shared_ptr<NetworkConnectivity> connectivity = {};
        std::optional<QString> appName = {};
        AppleCredentialCheck appleCredentialState = {};
        OpenBrowser openBrowser = {};
        std::shared_ptr<MonotonicClock> clock = {}; // counts through suspend by default
        std::shared_ptr<WallClock> wallClock = {};
    };

    static const Notice& storageFailureNotice();

    AccountModel(NimbraClient client, std::unique_ptr<AccountStore> store,
                 std::shared_ptr<orlentis::DefaultsDatabase> defaults, Storage storage, Options options,
                 QObject* parent = nullptr);
    ~AccountModel() override;

    // The model over the real keyring, defaults, network monitor and browser.
    static std::unique_ptr<AccountModel> production(NimbraConfiguration configuration, ClientIdentity identity,
                                                    KeychainServices keychain, Storage storage,
                                                    std::optional<QString> appName);

    // State.
    const std::optional<ServiceStatus>& status() const { return m_status; }
    bool statusIsProvisional() const { return m_statusIsProvisional; }
    const std::optional<StoredAccount>& account() const { return m_account; }
    Activity activity() const { return m_activity; }
    bool isCheckingIn() const { return m_isCheckingIn; }
    bool isOnline() const { return m_isOnline; }
    const std::optional<Notice>& notice() const { return m_notice; }
    void setNotice(std::optional<Notice> notice);
    const DeviceDescription& device() const { return m_device; }
    const NimbraClient& client() const { return m_client; }
    const QString& appName() const { return m_appName; }
    const Storage& storage() const { return m_storage; }
    bool isSignedIn() const { return m_account && !m_account->token.isEmpty(); }
    bool sessionExpired() const { return m_account && m_account->token.isEmpty(); }
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    const std::optional<QString>& expiredSessionToken() const { return m_expiredSessionToken; }
    bool isCheckInLoopStarted() const { return m_loopStarted; }
    int pendingSignOuts() const { return static_cast<int>(m_signOutTasks.size()); }
    void setLoopSleep(LoopSleep sleep) { m_loopSleep = std::move(sleep); }

    // The one way the account changes; false when the store refused it (the change still holds in
    // memory, and the next launch erases the stored account instead of restoring it).
    bool persist(std::optional<StoredAccount> account);

    // Check-ins.
    void start();
    void stop();
    void foreground();
    // One check-in, or the one in flight joined; true when an answer was received and taken.
    QCoro::Task<bool> checkIn(std::chrono::nanoseconds minimumInterval);
    QCoro::Task<void> paneAppeared(std::chrono::nanoseconds minimumInterval);
    void expireSession(const QString& token);
    QCoro::Task<void> checkAppleCredential();

    // Status report.
    QStringList reportLines() const;
    bool usesWebSignIn() const { return m_client.identity().channel.usesWebSignIn(); }
    bool showsOurApps() const { return m_status && m_status->showsOurApps(); }
    bool isBusy() const { return m_activity != Activity::idle; }

    // Diagnostics: the description is redacted, then cut to the service's limit, before it is sent.
    bool acceptsDiagnostics() const { return !m_status || m_status->diagnosticsEnabled; }
    QCoro::Task<NimbraClient::Result<DiagnosticReceipt>> submitDiagnostics(QString archivePath, QString description,
                                                                          QString email,
                                                                          std::optional<QString> category);

    // Sign-in, sign-out, deletion.
    QCoro::Task<void> signInWithAppleInBrowser();
    void adoptSignIn(const AccountSummary& summary, const QString& token, const QString& appleUserID);
    void signOut();
    QCoro::Task<void> deleteAccount();
    void fail(const NimbraClientError& error, const QString& token, const QString& title, const QString& operation);
    bool isCurrent(const QString& token) const;

Q_SIGNALS:
    void changed();
    void checkInEnded();

private:
    struct CheckInRun {
        std::optional<QString> token;
        bool done = false;
        bool result = false;
        CancelToken cancel;
    };

    template <typename T>
    void assign(T& member, T value)
    {
        if (member == value)
            return;
        member = std::move(value);
        Q_EMIT changed();
    }
    void setActivity(Activity activity) { assign(m_activity, activity); }
    std::optional<QString> accountToken() const;

    void restoreAccount();
    void restoreStatus();
    void setOnline(bool online);
    void restartCheckInLoop();
    QCoro::Task<void> runLoop(quint64 generation, CancelToken cancel);
    QCoro::Task<void> runCheckIn(std::shared_ptr<CheckInRun> run, quint64 generation);
    QCoro::Task<bool> performCheckIn(std::shared_ptr<CheckInRun> run, quint64 generation);
    void storeSnapshot(const ServiceStatus& status);
    void refreshAccount(const AccountSummary& summary, const QString& token);
    void failWebSignIn(const NimbraClientError& error, const std::optional<QString>& startToken);
    QCoro::Task<void> runSignOut(QUuid id, QString token, CancelToken cancel);

    NimbraClient m_client;
    std::unique_ptr<AccountStore> m_store;
    std::shared_ptr<orlentis::DefaultsDatabase> m_defaults;
    Storage m_storage;
    DeviceDescription m_device;
    std::shared_ptr<NetworkConnectivity> m_connectivity;
    QString m_appName;
    AppleCredentialCheck m_appleCredentialState;
    OpenBrowser m_openBrowser;
    std::shared_ptr<MonotonicClock> m_clock;
    std::shared_ptr<WallClock> m_wallClock;
    LoopSleep m_loopSleep;
    NimbraLogger m_logger{QStringLiteral("account")};

    std::optional<ServiceStatus> m_status;
    bool m_statusIsProvisional = false;
    std::optional<StoredAccount> m_account;
    Activity m_activity = Activity::idle;
    bool m_isCheckingIn = false;
    bool m_isOnline = true;
    std::optional<Notice> m_notice;

    bool m_loopStarted = false;
    quint64 m_loopGeneration = 0;
    CancelToken m_loopCancel;
    std::shared_ptr<CheckInRun> m_checkIn;
    std::optional<MonotonicClock::TimePoint> m_lastCheckInEnded;
    quint64 m_sessionGeneration = 0;
    QHash<QUuid, CancelToken> m_signOutTasks;
    std::optional<QString> m_expiredSessionToken;
};

} // namespace nimbra
