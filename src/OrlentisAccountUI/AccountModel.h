#pragma once

#include "NimbraTransport/CancelToken.h"
#include "NimbraTransport/ContinuousClock.h"
#include "OrlentisAccounts/AccountStore.h"
#include "OrlentisAccounts/BackendClient.h"
#include "OrlentisAccounts/CheckInResponse.h"
#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisAccounts/KeychainBlob.h"
#include "OrlentisAccounts/ServiceStatus.h"
#include "OrlentisAccounts/StoredAccount.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace nimbra {
class PromoModel;
}

namespace orlentis {

class EnterpriseAdministration;

class DefaultsDatabase;

// The application's one account state: the service's status for this build, the account signed
// in on this device, this device and its name, the account's devices, the action under way and
// the alert to show. Main thread only. Every change of a property is announced once through
// `changed` (assigning an equal value announces nothing). Asynchronous operations capture the
// session token before they suspend and apply their result only while it is still current.
class AccountModel : public QObject {
    Q_OBJECT
public:
    using Duration = nimbra::ContinuousClock::Duration;

    enum class Activity { idle, signingIn, signingOut, deleting, editingDevice };
    Q_ENUM(Activity)

    enum class Property {
        status,
        statusIsProvisional,
        account,
        inventory,
        lastInventoryFailed,
        configurationFetch,
        activity,
        lastCheckInFailed,
        notice,
        device,
        deviceIdentityFailure,
        customDeviceName,
        lastCheckIn,
        lastSuccessfulCheckIn,
        pendingCheckIn,
        enrollmentGeneration,
        stopped,
        expiredSessionToken,
        waitingForBrowser,
    };
    Q_ENUM(Property)

    struct Notice {
        QString title;
        QString text;
        bool operator==(const Notice&) const = default;
    };

    // The managed-deployment data one check-in carries; the client leaves out whatever is unfit to
    // send (a refused token, serial number or status) and the check-in still goes.
    struct CheckInEnrollment {
        std::optional<QString> token;
        std::optional<QString> serialNumber;
        std::optional<DeploymentStatus> deployment;
        bool operator==(const CheckInEnrollment&) const = default;
    };


    enum class AppleCredentialState { revoked, authorized, notFound, transferred };
    enum class DeviceSessionAdoption { none, adopted, saveFailed };

    using AppleCredentialStateService =
        std::function<QCoro::Task<std::expected<AppleCredentialState, QString>>(QString appleUserID)>;
    using IdentityReader = std::function<std::expected<DeviceDescription, KeychainFailure>()>;

    struct Services {
        BackendClient client;
        std::shared_ptr<AccountStore> store;
        std::shared_ptr<DefaultsDatabase> defaults;
        std::optional<DeviceDescription> device = std::nullopt; // read with `readIdentity` when absent
        std::optional<QString> systemDeviceName = std::nullopt; // the machine's name when absent
        bool networkEnabled = true;
        // Linux has no system Apple ID: every credential reads as authorized unless one is given.
        AppleCredentialStateService appleCredentialState = nullptr;
        IdentityReader readIdentity = nullptr; // DeviceIdentity::current for the client's bundle
        std::shared_ptr<nimbra::ContinuousClock> clock = nullptr; // the boot-time clock when null
        std::function<QCoro::Task<void>()> loadOurApps = nullptr;
        // Shows the sign-in page in the user's browser (the desktop's URL handler when null).
        std::function<bool(const QUrl&)> openURL = nullptr;
        // Before the browser opens: makes sure the desktop hands the callback back to this app, or
        // gives the sentence that says why the sign-in cannot finish. Nothing is checked when null.
        std::function<std::expected<void, QString>()> prepareSignInCallback = nullptr;
        // A browser sign-in that has not come back by then ends as if the user had closed it.
        std::chrono::milliseconds signInTimeout = std::chrono::minutes(10);
    };

    static constexpr const char16_t* suppressRestoreKey = u"Orlentis.suppressAccountRestore";
    static constexpr const char16_t* serviceSnapshotKey = u"Orlentis.serviceSnapshot";
    static constexpr std::chrono::seconds dailyInterval{86'400};
    static constexpr std::chrono::seconds accountSettingsInterval{60};

    static Notice storageFailedNotice();

    explicit AccountModel(Services services, QObject* parent = nullptr);
    ~AccountModel() override;

    // The live model: the account in the keyring, the standard defaults, the maker's service.
    static std::unique_ptr<AccountModel> production();

    // State.
    const std::optional<ServiceStatus>& status() const { return m_status; }
    bool statusIsProvisional() const { return m_statusIsProvisional; }
    const std::optional<StoredAccount>& account() const { return m_account; }
    const std::optional<DeviceInventory>& inventory() const { return m_inventory; }
    bool lastInventoryFailed() const { return m_lastInventoryFailed; }
    std::optional<CheckInResponse::ConfigurationFetch> configurationFetch() const { return m_configurationFetch; }
    Activity activity() const { return m_activity; }
    bool lastCheckInFailed() const { return m_lastCheckInFailed; }
    const std::optional<Notice>& notice() const { return m_notice; }
    void setNotice(std::optional<Notice> notice);
    const std::optional<DeviceDescription>& device() const { return m_device; }
    // Why this device's identifier could not be read the last time it was needed.
    const std::optional<KeychainFailure>& deviceIdentityFailure() const { return m_deviceIdentityFailure; }
    const QString& customDeviceName() const { return m_customDeviceName; }
    const QString& systemDeviceName() const { return m_systemDeviceName; }
    std::optional<Duration> lastCheckIn() const { return m_lastCheckIn; }
    std::optional<Duration> lastSuccessfulCheckIn() const { return m_lastSuccessfulCheckIn; }
    bool hasPendingCheckIn() const { return m_pendingCheckIn.has_value(); }
    std::uint64_t enrollmentGeneration() const { return m_enrollmentGeneration; }
    bool isStopped() const { return m_stopped; }
    const std::optional<QString>& expiredSessionToken() const { return m_expiredSessionToken; }
    // The organization side: organizations, revisions, fleet; reset whenever the account changes.
    EnterpriseAdministration& enterprise() const { return *m_enterprise; }
    const BackendClient& client() const { return m_client; }
    // The user-defaults database the model was given (the organization section remembers its
    // configuration address there).
    const std::shared_ptr<DefaultsDatabase>& defaults() const { return m_defaults; }
    bool networkEnabled() const { return m_networkEnabled; }

    bool isSignedIn() const { return m_account && m_account->hasSession(); }
    bool sessionExpired() const { return m_account && !m_account->hasSession(); }
    // Which kind of session is stored: a person's (Apple) or a managed device's own.
    bool hasAppleSession() const { return m_account && m_account->isAppleSession(); }
    bool hasDeviceSession() const { return m_account && m_account->isDeviceSession(); }
    bool deviceSessionIsUsable() const { return hasDeviceSession() && isSignedIn(); }
    QString organizationDisplayName() const { return m_account ? m_account->name : QString(); }
    // Forgets a stored device session on this device only; an Apple session is left alone.
    void clearDeviceSession();
    bool showsOurApps() const { return m_status && m_status->isPrerelease == false; }
    // The maker's other applications, loaded by the Our Apps page when it shows.
    nimbra::PromoModel* ourApps() const { return m_ourApps; }
    QString deviceName() const { return m_customDeviceName.isEmpty() ? m_systemDeviceName : m_customDeviceName; }
    // A name typed for this computer that could not be kept when its page went away (refused by
    // the rule, or typed while the account was busy): the next name editor starts from it, with
    // its sentence, instead of dropping it without a word.
    const std::optional<QString>& unsavedDeviceName() const { return m_unsavedDeviceName; }
    void setUnsavedDeviceName(std::optional<QString> name) { m_unsavedDeviceName = std::move(name); }

    // Hooks the application installs: after this device was renamed; after a Sign in with Apple.
    std::function<void()> deviceRenamed;
    std::function<void(const QString& accountID, const std::optional<QString>& organizationID)> appleSignedIn;

    // Persistence.
    bool persist(const std::optional<StoredAccount>& account);
    void restoreServiceSnapshot();
    void saveServiceSnapshot(const ServiceStatus& status);

    // Check-ins.
    void start();
    void stop();
    QCoro::Task<bool> checkIn(QString reason, Duration minimumInterval = Duration::zero(),
                              std::optional<CheckInEnrollment> enrollment = std::nullopt,
                              std::optional<std::uint64_t> generation = std::nullopt);
    // Managed deployment's two requests (the organization side builds on them).
    QCoro::Task<bool> enroll(std::optional<QString> enrollmentToken, std::optional<QString> serialNumber,
                             std::optional<DeploymentStatus> deployment);
    QCoro::Task<bool> reportManagedStatus(std::optional<QString> serialNumber, std::optional<DeploymentStatus> deployment);
    QCoro::Task<void> prepareOurApps();

    // Automations are scoped to the account and this device.
    QString automationAccountID() const;
    std::optional<QString> automationDeviceID() const;
    QString automationDeviceName() const;
    QList<DeviceInventory::Device> automationDevices() const;

    // Answers.
    DeviceSessionAdoption adoptDeviceSession(const CheckInResponse& answer);
    void applyCheckIn(const CheckInResponse& answer, const QString& token);
    void mergeAccountSummary(const AccountSummary& summary, const QString& token);
    QCoro::Task<void> signOutIfAppleRevoked();
    QString supportReport() const;

    // Ending the session.
    QCoro::Task<void> signOut();
    QCoro::Task<void> deleteAccount();
    void revokeSession(const QString& token);
    bool signOutLocally();
    bool isSameSession(const QString& token) const;
    void fail(const BackendError& error, const QString& token, const QString& title, const QString& during);

    // Session guards.
    bool isCurrentToken(const std::optional<QString>& token) const;
    void expireSession(const QString& token);
    void clearOrganizationState();
    std::expected<DeviceDescription, KeychainFailure> identifiedDevice();

    // Sign in with Apple through the browser: the service opens an attempt, the browser comes
    // back through the callback scheme, and the ticket completes the attempt. Starts only while
    // no other account action runs.
    QCoro::Task<void> startWebSignIn();
    QCoro::Task<void> signInWithAppleInBrowser();
    // The user gave up on the browser: the attempt ends as if the browser had been closed.
    void cancelSignIn();
    bool waitingForBrowser() const { return m_waitingForBrowser; }
    // A callback address handed over by a launch; taken only while a browser sign-in waits.
    bool handleSignInCallback(const QString& url);
    bool adoptSignIn(const AccountSummary& summary, const QString& token, const QString& appleUserID);

    // Devices.
    // Reads the account's devices and adopts them while `token` is still current; the failure,
    // if any, is left to the caller.
    QCoro::Task<std::optional<BackendError>> fetchInventory(QString token);
    QCoro::Task<void> loadInventory();
    QCoro::Task<void> loadInventoryIfNeeded();
    QCoro::Task<void> renameThisDevice(QString name);
    void reconcileName(const QString& listed, const QString& token);
    QCoro::Task<bool> remove(QString deviceID);
    QCoro::Task<void> refreshAccountSettings();
    QCoro::Task<void> refreshAutomationDevices();
    void adoptInventory(const DeviceInventory& inventory, const QString& token);

Q_SIGNALS:
    void changed(orlentis::AccountModel::Property property);

private:
    struct CheckInRun;
    struct PendingCheckIn {
        std::shared_ptr<CheckInRun> run;
        std::optional<QString> token;
        std::optional<std::uint64_t> generation;
        std::optional<CheckInEnrollment> enrollment;
        DeviceDescription device;
    };

    template <typename T>
    void assign(T& member, T value, Property property)
    {
        if (member == value)
            return;
        member = std::move(value);
        Q_EMIT changed(property);
    }
    void setActivity(Activity activity) { assign(m_activity, activity, Property::activity); }
    void setAccount(std::optional<StoredAccount> account);
    std::optional<QString> accountToken() const;

    static QCoro::Task<void> runLoop(QPointer<AccountModel> model, std::shared_ptr<nimbra::ContinuousClock> clock,
                                     nimbra::CancelToken cancel);
    static QCoro::Task<bool> waitFor(std::shared_ptr<CheckInRun> run);
    QCoro::Task<void> runCheckIn(std::shared_ptr<CheckInRun> run, QString reason, DeviceDescription device,
                                 std::optional<QString> sentToken, std::optional<CheckInEnrollment> enrollment,
                                 std::optional<std::uint64_t> generation, std::optional<QString> startToken,
                                 std::optional<Duration> previousCheckIn);
    QCoro::Task<bool> handleAnswer(CheckInResponse answer, std::optional<CheckInEnrollment> enrollment,
                                   std::optional<std::uint64_t> generation, std::optional<QString> sentToken,
                                   std::optional<QString> startToken);
    QCoro::Task<void> renameOnAccount(QString deviceID, QString name);
    QCoro::Task<void> rename(QString deviceID, QString name, QString token);
    QCoro::Task<void> sendReconciledName(QString token, QString deviceID, QString name);
    void reportWebSignInFailure(const std::optional<QString>& session, const QString& description, QString title,
                                QString text);

    BackendClient m_client;
    std::shared_ptr<AccountStore> m_store;
    std::shared_ptr<DefaultsDatabase> m_defaults;
    std::shared_ptr<nimbra::ContinuousClock> m_clock;
    AppleCredentialStateService m_appleCredentialState;
    IdentityReader m_readIdentity;
    std::function<QCoro::Task<void>()> m_loadOurApps;
    std::function<bool(const QUrl&)> m_openURL;
    std::function<std::expected<void, QString>()> m_prepareSignInCallback;
    std::chrono::milliseconds m_signInTimeout;
    QPointer<QObject> m_browserSession;
    bool m_waitingForBrowser = false;
    bool m_networkEnabled = true;
    QString m_systemDeviceName;

    std::optional<ServiceStatus> m_status;
    bool m_statusIsProvisional = false;
    std::optional<StoredAccount> m_account;
    std::optional<DeviceInventory> m_inventory;
    bool m_lastInventoryFailed = false;
    std::optional<CheckInResponse::ConfigurationFetch> m_configurationFetch;
    Activity m_activity = Activity::idle;
    bool m_lastCheckInFailed = false;
    std::optional<Notice> m_notice;
    std::optional<DeviceDescription> m_device;
    std::optional<KeychainFailure> m_deviceIdentityFailure;
    QString m_customDeviceName;
    std::optional<QString> m_unsavedDeviceName;
    std::optional<Duration> m_lastCheckIn;
    std::optional<Duration> m_lastSuccessfulCheckIn;
    std::optional<PendingCheckIn> m_pendingCheckIn;
    std::uint64_t m_enrollmentGeneration = 0;
    bool m_stopped = false;
    std::optional<QString> m_expiredSessionToken;
    EnterpriseAdministration* m_enterprise = nullptr; // a child: lives as long as the model
    nimbra::PromoModel* m_ourApps = nullptr;          // a child
    std::optional<QString> m_nameSentToAccount;
    bool m_loopRunning = false;
    nimbra::CancelToken m_loopCancel;
};

} // namespace orlentis
