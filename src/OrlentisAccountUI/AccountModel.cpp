#include "OrlentisAccountUI/AccountModel.h"

#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ServiceDate.h"
#include "NimbraDevice/CheckInSchedule.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccounts/DeviceIdentity.h"
#include "OrlentisAccounts/DeviceName.h"
#include "OrlentisAccounts/ServiceSnapshot.h"
#include "Platform/DefaultsDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <coroutine>
#include <vector>

namespace orlentis {

using namespace std::chrono_literals;

namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("account"));
    return kLogger;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString prereleaseText(const std::optional<ServiceStatus>& status)
{
    if (!status || !status->isPrerelease)
        return QStringLiteral("unknown");
    return flag(*status->isPrerelease);
}

QString key(const char16_t* text)
{
    return QString::fromUtf16(text);
}

DeviceDescription testHostDevice()
{
    return DeviceDescription{.id = QString(43, u't'), .model = QStringLiteral("Test"),
                             .osVersion = QStringLiteral("Test"), .locale = QStringLiteral("en_US"), .name = {}};
}

} // namespace

// One check-in request under way. Its callers wait for it and are resumed once, in order, when
// it finishes (a task's result can be awaited only once, so the result is kept here).
struct AccountModel::CheckInRun {
    bool done = false;
    bool result = false;
    std::vector<std::coroutine_handle<>> waiting;

    struct Finished {
        CheckInRun* run;
        bool await_ready() const noexcept { return run->done; }
        void await_suspend(std::coroutine_handle<> handle) { run->waiting.push_back(handle); }
        bool await_resume() const noexcept { return run->result; }
    };

    void finish(bool value)
    {
        done = true;
        result = value;
        for (const auto handle : std::exchange(waiting, {}))
            handle.resume();
    }
};

AccountModel::Notice AccountModel::storageFailedNotice()
{
    return Notice{QStringLiteral("Account Storage Failed"),
                  QStringLiteral("The account change could not be saved on this device. Orlentis will ignore the saved "
                                 "sign-in at launch. You will need to sign in again.")};
}

AccountModel::AccountModel(Services services, QObject* parent)
    : QObject(parent),
      m_client(std::move(services.client)),
      m_store(std::move(services.store)),
      m_defaults(std::move(services.defaults)),
      m_clock(services.clock ? std::move(services.clock) : nimbra::ContinuousClock::system()),
      m_appleCredentialState(std::move(services.appleCredentialState)),
      m_readIdentity(std::move(services.readIdentity)),
      m_loadOurApps(std::move(services.loadOurApps)),
      m_networkEnabled(services.networkEnabled)
{
    m_enterprise = new EnterpriseAdministration(*this);
    if (!m_readIdentity) {
        const QString bundleID = m_client.identity().bundleID;
        m_readIdentity = [bundleID] { return DeviceIdentity::current(bundleID); };
    }
    if (m_defaults)
        m_customDeviceName = DeviceIdentity::customName(*m_defaults);
    m_systemDeviceName = services.systemDeviceName ? *services.systemDeviceName : DeviceIdentity::systemName();

    if (services.device) {
        m_device = std::move(services.device);
    } else if (auto read = m_readIdentity()) {
        m_device = std::move(*read);
    } else {
        m_deviceIdentityFailure = read.error();
        logger().error(QStringLiteral("The device identifier could not be read; check-ins wait until it can be; ")
                       + AppLog::describeMinimal(read.error()));
    }

    if (m_defaults && m_defaults->boolValue(key(suppressRestoreKey)).value_or(false)) {
        persist(std::nullopt);
    } else if (auto loaded = m_store->load()) {
        m_account = std::move(*loaded);
    } else {
        logger().error(QStringLiteral("The stored account could not be loaded; ")
                       + AppLog::describeMinimal(loaded.error()));
    }

    restoreServiceSnapshot();

    QString line = QStringLiteral("Account state at launch: device ")
                   + (m_device ? m_device->shortID() : QStringLiteral("unknown")) + QStringLiteral(", channel ")
                   + m_client.identity().channel.rawValue + QStringLiteral(", signed in = ") + flag(isSignedIn())
                   + QStringLiteral(", session expired = ") + flag(sessionExpired()) + QStringLiteral(", prerelease = ")
                   + prereleaseText(m_status) + QStringLiteral(", Our Apps shown = ") + flag(showsOurApps());
    if (m_statusIsProvisional)
        line += QStringLiteral(" (provisional)");
    logger().info(line);
}

AccountModel::~AccountModel()
{
    m_loopCancel.cancel();
}

std::unique_ptr<AccountModel> AccountModel::production()
{
    BackendClient client(BackendConfiguration::current(), BackendConfiguration::clientIdentity());
    if (BackendConfiguration::isTestHost()) {
        const QString path = QFileInfo(DefaultsDatabase::standardPath()).dir().filePath(QStringLiteral("test-host.sqlite"));
        auto defaults = DefaultsDatabase::open(path);
        if (!defaults)
            logger().warning(QStringLiteral("The test host's defaults could not be opened; ") + defaults.error());
        return std::make_unique<AccountModel>(Services{
            .client = std::move(client),
            .store = std::make_shared<InMemoryAccountStore>(),
            .defaults = defaults ? std::move(*defaults) : nullptr,
            .device = testHostDevice(),
            .systemDeviceName = std::nullopt,
            .networkEnabled = false,
        });
    }
    return std::make_unique<AccountModel>(Services{
        .client = std::move(client),
        .store = std::make_shared<KeychainAccountStore>(),
        .defaults = DefaultsDatabase::standard(),
    });
}

void AccountModel::setNotice(std::optional<Notice> notice)
{
    assign(m_notice, std::move(notice), Property::notice);
}

void AccountModel::setAccount(std::optional<StoredAccount> account)
{
    const bool sameAccount = account && m_account && account->accountID == m_account->accountID;
    assign(m_account, std::move(account), Property::account);
    if (!sameAccount)
        m_enterprise->reset();
}

std::optional<QString> AccountModel::accountToken() const
{
    if (!m_account)
        return std::nullopt;
    return m_account->token;
}

// MARK: Persistence

bool AccountModel::persist(const std::optional<StoredAccount>& account)
{
    if (m_defaults)
        (void)m_defaults->setValue(key(suppressRestoreKey), DefaultsDatabase::Value::fromBool(true));
    setAccount(account);
    if (auto saved = m_store->save(account); !saved) {
        logger().error(QStringLiteral("The stored account could not be updated; restoration is disabled; ")
                       + AppLog::describeMinimal(saved.error()));
        setNotice(storageFailedNotice());
        return false;
    }
    if (m_defaults)
        (void)m_defaults->remove(key(suppressRestoreKey));
    if (m_notice == storageFailedNotice())
        setNotice(std::nullopt);
    return true;
}

void AccountModel::restoreServiceSnapshot()
{
    if (!m_defaults)
        return;
    const auto data = m_defaults->dataValue(key(serviceSnapshotKey));
    if (!data)
        return;
    const auto object = nimbra::json::parseObject(*data);
    if (!object)
        return;
    const auto snapshot = ServiceSnapshot::fromJson(*object);
    if (!snapshot)
        return;
    const auto kept = snapshot->statusFor(m_client.identity());
    if (!kept)
        return;
    assign(m_status, std::optional<ServiceStatus>(kept->status), Property::status);
    assign(m_statusIsProvisional, kept->provisional, Property::statusIsProvisional);
}

void AccountModel::saveServiceSnapshot(const ServiceStatus& status)
{
    if (!m_defaults)
        return;
    const ServiceSnapshot snapshot{.status = status,
                                   .bundleID = m_client.identity().bundleID,
                                   .appVersion = m_client.identity().version,
                                   .channel = m_client.identity().channel};
    (void)m_defaults->setValue(key(serviceSnapshotKey),
                               DefaultsDatabase::Value::fromData(
                                   QJsonDocument(snapshot.toJson()).toJson(QJsonDocument::Compact)));
}

// MARK: Check-in loop and gate

void AccountModel::start()
{
    if (!m_networkEnabled || m_stopped || m_loopRunning)
        return;
    m_loopRunning = true;
    runLoop(QPointer<AccountModel>(this), m_clock, m_loopCancel);
}

void AccountModel::stop()
{
    assign(m_stopped, true, Property::stopped);
    m_loopCancel.cancel();
    m_loopRunning = false;
}

QCoro::Task<void> AccountModel::runLoop(QPointer<AccountModel> model, std::shared_ptr<nimbra::ContinuousClock> clock,
                                        nimbra::CancelToken cancel)
{
    QString reason = QStringLiteral("launch");
    std::int64_t failures = 0;
    while (true) {
        if (cancel.isCancelled() || !model)
            co_return;
        Duration wait = Duration::zero();
        if (model->m_lastSuccessfulCheckIn)
            wait = std::max(Duration::zero(), Duration(dailyInterval) - (clock->now().time_since_epoch() - *model->m_lastSuccessfulCheckIn));
        if (failures == 0 && wait > Duration::zero()) {
            logger().debug(QStringLiteral("Next daily check-in in ") + durationLogged(wait));
            auto sleeping = clock->sleep(wait, cancel);
            co_await std::move(sleeping);
            reason = QStringLiteral("daily");
            failures = 0;
            continue;
        }
        auto checkIn = model->checkIn(reason, Duration::zero(), std::nullopt, std::nullopt);
        const bool answered = co_await std::move(checkIn);
        if (answered) {
            failures = 0;
            continue;
        }
        ++failures;
        const auto noted = model ? model->m_lastSuccessfulCheckIn : std::nullopt;
        const Duration delay = nimbra::CheckInSchedule::retryDelay(failures);
        logger().info(QStringLiteral("Check-in will be tried again in ") + durationLogged(delay) + QStringLiteral(" (")
                      + QString::number(failures) + QStringLiteral(" without an answer)"));
        auto sleeping = clock->sleep(delay, cancel);
        co_await std::move(sleeping);
        const auto again = model ? model->m_lastSuccessfulCheckIn : std::nullopt;
        if (again != noted)
            failures = 0;
        reason = QStringLiteral("retry");
    }
}

QCoro::Task<bool> AccountModel::waitFor(std::shared_ptr<CheckInRun> run)
{
    CheckInRun::Finished finished{run.get()};
    const bool result = co_await finished;
    co_return result;
}

QCoro::Task<bool> AccountModel::checkIn(QString reason, Duration minimumInterval,
                                        std::optional<CheckInEnrollment> enrollment,
                                        std::optional<std::uint64_t> generation)
{
    QPointer<AccountModel> self(this);
    if (!m_networkEnabled)
        co_return false;
    if (m_lastCheckIn && minimumInterval > Duration::zero()) {
        const Duration elapsed = m_clock->now().time_since_epoch() - *m_lastCheckIn;
        if (elapsed < minimumInterval) {
            logger().debug(QStringLiteral("Check-in (") + reason + QStringLiteral(") skipped: the last one was ")
                           + durationLogged(elapsed) + QStringLiteral(" ago"));
            co_return false;
        }
    }
    while (m_pendingCheckIn) {
        const PendingCheckIn pending = *m_pendingCheckIn;
        auto waiting = waitFor(pending.run);
        const bool result = co_await std::move(waiting);
        if (!self)
            co_return false;
        // Sharing is only right when this call would have sent the very same request: a status
        // report or a rename arriving meanwhile must still send its own fields.
        if (pending.generation == generation && pending.token == accountToken() && pending.enrollment == enrollment
            && m_device == pending.device)
            co_return result;
    }
    if (generation && *generation != m_enrollmentGeneration)
        co_return false;

    auto device = identifiedDevice();
    if (!device) {
        logger().warning(QStringLiteral("Check-in (") + reason + QStringLiteral(") failed: no device identifier; ")
                         + AppLog::describeMinimal(device.error()));
        assign(m_lastCheckInFailed, true, Property::lastCheckInFailed);
        co_return false;
    }

    const auto previous = m_lastCheckIn;
    assign(m_lastCheckIn, std::optional<Duration>(m_clock->now().time_since_epoch()), Property::lastCheckIn);
    std::optional<QString> sentToken;
    if (isSignedIn())
        sentToken = m_account->token;
    else if (!enrollment)
        sentToken = m_expiredSessionToken;
    logger().info(QStringLiteral("Check-in (") + reason + QStringLiteral(") started: device ") + device->shortID()
                  + QStringLiteral(", signed in = ") + flag(isSignedIn()));

    auto run = std::make_shared<CheckInRun>();
    m_pendingCheckIn = PendingCheckIn{run, accountToken(), generation, enrollment, *device};
    Q_EMIT changed(Property::pendingCheckIn);
    runCheckIn(run, reason, *device, sentToken, enrollment, generation, accountToken(), previous);
    auto waiting = waitFor(run);
    const bool result = co_await std::move(waiting);
    co_return result;
}

QCoro::Task<void> AccountModel::runCheckIn(std::shared_ptr<CheckInRun> run, QString reason, DeviceDescription device,
                                           std::optional<QString> sentToken,
                                           std::optional<CheckInEnrollment> enrollment,
                                           std::optional<std::uint64_t> generation, std::optional<QString> startToken,
                                           std::optional<Duration> previousCheckIn)
{
    QPointer<AccountModel> self(this);
    const BackendClient client = m_client;
    // Arguments are made before the co_await: GCC 12 mishandles conditional temporaries in it.
    std::optional<QString> enrollmentToken;
    std::optional<QString> serialNumber;
    std::optional<DeploymentStatus> deployment;
    if (enrollment) {
        enrollmentToken = enrollment->token;
        serialNumber = enrollment->serialNumber;
        deployment = enrollment->deployment;
    }
    auto request = client.checkIn(device, sentToken, enrollmentToken, serialNumber, deployment);
    auto answered = co_await std::move(request);
    bool result = false;
    if (!self) {
        run->finish(false);
        co_return;
    }
    if (!answered) {
        if (answered.error().isCancelled()) {
            assign(m_lastCheckIn, previousCheckIn, Property::lastCheckIn);
            logger().info(QStringLiteral("Check-in (") + reason + QStringLiteral(") cancelled"));
        } else {
            logger().warning(QStringLiteral("Check-in (") + reason
                             + QStringLiteral(") failed; keeping the last known state; ")
                             + AppLog::describeMinimal(answered.error()));
            if (isCurrentToken(startToken))
                assign(m_lastCheckInFailed, true, Property::lastCheckInFailed);
        }
    } else {
        auto handling = handleAnswer(std::move(*answered), enrollment, generation, sentToken, startToken);
        result = co_await std::move(handling);
        if (!self) {
            run->finish(false);
            co_return;
        }
    }
    if (m_pendingCheckIn && m_pendingCheckIn->run == run) {
        m_pendingCheckIn.reset();
        Q_EMIT changed(Property::pendingCheckIn);
    }
    run->finish(result);
}

QCoro::Task<bool> AccountModel::enroll(std::optional<QString> enrollmentToken, std::optional<QString> serialNumber,
                                       std::optional<DeploymentStatus> deployment)
{
    ++m_enrollmentGeneration;
    Q_EMIT changed(Property::enrollmentGeneration);
    return checkIn(QStringLiteral("enrollment"), Duration::zero(),
                   CheckInEnrollment{std::move(enrollmentToken), std::move(serialNumber), std::move(deployment)},
                   m_enrollmentGeneration);
}

QCoro::Task<bool> AccountModel::reportManagedStatus(std::optional<QString> serialNumber,
                                                    std::optional<DeploymentStatus> deployment)
{
    return checkIn(QStringLiteral("managed status"), Duration::zero(),
                   CheckInEnrollment{std::nullopt, std::move(serialNumber), std::move(deployment)}, std::nullopt);
}

QCoro::Task<void> AccountModel::prepareOurApps()
{
    if (showsOurApps() && m_loadOurApps)
        co_await m_loadOurApps();
}

QString AccountModel::automationAccountID() const
{
    return isSignedIn() ? m_account->accountID : QStringLiteral("local");
}

std::optional<QString> AccountModel::automationDeviceID() const
{
    if (!m_device)
        return std::nullopt;
    return m_device->id;
}

QString AccountModel::automationDeviceName() const
{
    return m_device ? m_device->name : QStringLiteral("This device");
}

QList<DeviceInventory::Device> AccountModel::automationDevices() const
{
    if (!isSignedIn() || !m_inventory)
        return {};
    return m_inventory->devices;
}

// MARK: Answers

QCoro::Task<bool> AccountModel::handleAnswer(CheckInResponse answer, std::optional<CheckInEnrollment> enrollment,
                                             std::optional<std::uint64_t> generation, std::optional<QString> sentToken,
                                             std::optional<QString> startToken)
{
    QPointer<AccountModel> self(this);
    if (generation && *generation != m_enrollmentGeneration)
        co_return false;
    assign(m_lastSuccessfulCheckIn, std::optional<Duration>(m_clock->now().time_since_epoch()), Property::lastSuccessfulCheckIn);
    assign(m_lastCheckInFailed, false, Property::lastCheckInFailed);
    assign(m_status, std::optional<ServiceStatus>(answer.status), Property::status);
    assign(m_statusIsProvisional, false, Property::statusIsProvisional);
    saveServiceSnapshot(answer.status);
    logger().notice(QStringLiteral("Release availability: version ") + m_client.identity().version
                    + QStringLiteral(", production ") + answer.status.productionVersion.value_or(QStringLiteral("none"))
                    + QStringLiteral(", prerelease = ") + prereleaseText(answer.status)
                    + QStringLiteral(", Our Apps shown = ") + flag(answer.status.isPrerelease == false));

    switch (adoptDeviceSession(answer)) {
    case DeviceSessionAdoption::adopted:
        if (m_account)
            applyCheckIn(answer, m_account->token);
        co_await signOutIfAppleRevoked();
        co_return true;
    case DeviceSessionAdoption::saveFailed:
        if (isCurrentToken(startToken))
            assign(m_lastCheckInFailed, true, Property::lastCheckInFailed);
        co_return false;
    case DeviceSessionAdoption::none: break;
    }
    if (enrollment && m_account && m_account->isAppleSession())
        co_return true;
    if (!isCurrentToken(startToken))
        co_return true;
    if (sentToken) {
        applyCheckIn(answer, *sentToken);
        if (answer.session == CheckInResponse::Session::valid && self)
            co_await signOutIfAppleRevoked();
    }
    co_return true;
}

AccountModel::DeviceSessionAdoption AccountModel::adoptDeviceSession(const CheckInResponse& answer)
{
    if (answer.session != CheckInResponse::Session::valid || !answer.sessionToken || answer.sessionToken->isEmpty())
        return DeviceSessionAdoption::none;
    if (answer.sessionKind && *answer.sessionKind != CheckInResponse::SessionKind::device)
        return DeviceSessionAdoption::none;
    QString accountID;
    QString name;
    if (answer.organization) {
        accountID = answer.organization->accountID;
        name = answer.organization->name;
    } else if (answer.account) {
        accountID = answer.account->accountID;
        name = answer.account->name;
    }
    if (accountID.isEmpty())
        return DeviceSessionAdoption::none;
    if (m_account) {
        if (m_account->isAppleSession())
            return DeviceSessionAdoption::none;
        if (m_account->organizationID.value_or(m_account->accountID) != accountID)
            return DeviceSessionAdoption::none;
        if (m_account->token == *answer.sessionToken)
            return DeviceSessionAdoption::adopted;
    }
    const auto account = StoredAccount::make(StoredAccount::currentRecordVersion,
                                             StoredAccount::AuthenticationKind::device, accountID, accountID,
                                             *answer.sessionToken, {}, {}, name,
                                             m_account ? m_account->stateVersion : std::nullopt);
    return persist(account) ? DeviceSessionAdoption::adopted : DeviceSessionAdoption::saveFailed;
}

void AccountModel::applyCheckIn(const CheckInResponse& answer, const QString& token)
{
    if (answer.configurationFetch)
        assign(m_configurationFetch, answer.configurationFetch, Property::configurationFetch);
    switch (answer.session) {
    case CheckInResponse::Session::none: return;
    case CheckInResponse::Session::expired: expireSession(token); return;
    case CheckInResponse::Session::revoked: revokeSession(token); return;
    case CheckInResponse::Session::valid: break;
    }
    if (answer.account)
        mergeAccountSummary(*answer.account, token);
    if (m_account && m_account->token == token && m_account->isDeviceSession() && answer.organization
        && !answer.organization->name.isEmpty() && answer.organization->name != m_account->name) {
        StoredAccount renamed = *m_account;
        renamed.name = answer.organization->name;
        persist(renamed);
    }
}

void AccountModel::mergeAccountSummary(const AccountSummary& summary, const QString& token)
{
    if (!m_account || m_account->token != token || m_account->accountID != summary.accountID)
        return;
    StoredAccount merged = *m_account;
    merged.email = summary.email;
    merged.name = summary.name;
    if (merged != *m_account)
        persist(merged);
}

QCoro::Task<void> AccountModel::signOutIfAppleRevoked()
{
    QPointer<AccountModel> self(this);
    if (!m_account || !m_account->isAppleSession() || m_account->appleUserID.isEmpty() || !m_appleCredentialState)
        co_return;
    const QString accountID = m_account->accountID;
    const QString token = m_account->token;
    auto asking = m_appleCredentialState(m_account->appleUserID);
    const auto state = co_await std::move(asking);
    if (!self || !state || *state != AppleCredentialState::revoked)
        co_return;
    if (!m_account || m_account->accountID != accountID)
        co_return;
    if (isCurrentToken(token)) {
        logger().notice(QStringLiteral("Apple reports the credential revoked; signing out on this device"));
        signOutLocally();
    }
}

QString AccountModel::supportReport() const
{
    const auto& identity = m_client.identity();
    QString account = QStringLiteral("not signed in");
    if (m_account) {
        account = (m_account->hasSession() ? QStringLiteral("signed in") : QStringLiteral("session expired"))
                  + QStringLiteral(", ") + m_account->shortAccountID();
    }
    QString release = QStringLiteral("service never reached");
    if (m_status) {
        release = QStringLiteral("prerelease = ") + prereleaseText(m_status) + QStringLiteral(", production version ")
                  + m_status->productionVersion.value_or(QStringLiteral("none"));
        if (m_statusIsProvisional)
            release += QStringLiteral(" (provisional)");
    }
    const QString unknown = QStringLiteral("unknown");
    return QStringList{
        QStringLiteral("Orlentis support report"),
        QStringLiteral("Version: ") + identity.version + QStringLiteral(" (") + identity.build + u')',
        QStringLiteral("Channel: ") + identity.channel.rawValue,
        QStringLiteral("Model: ") + (m_device ? m_device->model : unknown),
        QStringLiteral("OS: ") + (m_device ? m_device->osVersion : unknown),
        QStringLiteral("Device ID: ") + (m_device ? m_device->id : unknown),
        QStringLiteral("Account: ") + account,
        QStringLiteral("Release: ") + release,
    }
        .join(u'\n');
}

// MARK: Ending the session

bool AccountModel::isSameSession(const QString& token) const
{
    if (!m_account)
        return false;
    if (m_account->token == token)
        return true;
    return m_account->token.isEmpty() && m_expiredSessionToken == token;
}

bool AccountModel::signOutLocally()
{
    assign(m_expiredSessionToken, std::optional<QString>(), Property::expiredSessionToken);
    assign(m_inventory, std::optional<DeviceInventory>(), Property::inventory);
    assign(m_lastInventoryFailed, false, Property::lastInventoryFailed);
    clearOrganizationState();
    assign(m_configurationFetch, std::optional<CheckInResponse::ConfigurationFetch>(), Property::configurationFetch);
    return persist(std::nullopt);
}

void AccountModel::clearDeviceSession()
{
    if (hasDeviceSession())
        signOutLocally();
}

QCoro::Task<void> AccountModel::signOut()
{
    QPointer<AccountModel> self(this);
    if (m_activity != Activity::idle || !m_account)
        co_return;
    setActivity(Activity::signingOut);
    logger().notice(QStringLiteral("Signing out account ") + m_account->shortAccountID());
    const QString token = m_account->token;
    if (!token.isEmpty()) {
        const BackendClient client = m_client;
        auto request = client.signOut(token);
        const auto result = co_await std::move(request);
        if (!self)
            co_return;
        if (!result)
            logger().warning(QStringLiteral(
                                 "The service could not be told about the sign-out; the session lapses on its own; ")
                             + AppLog::describeMinimal(result.error()));
    }
    if (isSameSession(token))
        signOutLocally();
    setActivity(Activity::idle);
}

QCoro::Task<void> AccountModel::deleteAccount()
{
    QPointer<AccountModel> self(this);
    if (m_activity != Activity::idle || !m_account || m_account->token.isEmpty())
        co_return;
    setActivity(Activity::deleting);
    logger().notice(QStringLiteral("Deleting account ") + m_account->shortAccountID()
                    + QStringLiteral(" at the user's request"));
    const QString token = m_account->token;
    const BackendClient client = m_client;
    auto request = client.deleteAccount(token);
    const auto result = co_await std::move(request);
    if (!self)
        co_return;
    if (result) {
        if (isSameSession(token)) {
            const bool removed = signOutLocally();
            logger().notice(QStringLiteral("Account deleted"));
            QString text = QStringLiteral("Your Orlentis account has been deleted.");
            if (!removed)
                text += QStringLiteral(" The saved sign-in could not be removed from this device. Orlentis will ignore "
                                       "it at launch.");
            setNotice(Notice{QStringLiteral("Account Deleted"), text});
        }
    } else {
        fail(result.error(), token, QStringLiteral("Could Not Delete Account"), QStringLiteral("account deletion"));
    }
    setActivity(Activity::idle);
}

void AccountModel::revokeSession(const QString& token)
{
    if (!isSameSession(token))
        return;
    logger().notice(QStringLiteral("The service revoked the session for account ") + m_account->shortAccountID()
                    + QStringLiteral("; signing out on this device"));
    if (signOutLocally()) {
        setNotice(Notice{QStringLiteral("Signed Out"),
                         QStringLiteral("This device was signed out because your Orlentis account was deleted, its "
                                        "sign-in was revoked, or this device was removed from the account.")});
    }
}

void AccountModel::fail(const BackendError& error, const QString& token, const QString& title, const QString& during)
{
    if (!isSameSession(token))
        return;
    logger().error(QStringLiteral("The ") + during + QStringLiteral(" failed; ") + AppLog::describeMinimal(error));
    if (error.isStatus(401))
        expireSession(token);
    QString text = error.errorDescription();
    if (m_defaults && m_defaults->boolValue(key(suppressRestoreKey)).value_or(false))
        text += QStringLiteral("\n\n") + storageFailedNotice().text;
    setNotice(Notice{title, text});
}

// MARK: Session guards

bool AccountModel::isCurrentToken(const std::optional<QString>& token) const
{
    if (!m_account)
        return !token;
    return token && *token == m_account->token;
}

void AccountModel::expireSession(const QString& token)
{
    if (!m_account || token != m_account->token || token.isEmpty())
        return;
    logger().notice(QStringLiteral("The session for account ") + m_account->shortAccountID() + QStringLiteral(" expired"));
    assign(m_expiredSessionToken, std::optional<QString>(token), Property::expiredSessionToken);
    StoredAccount expired = *m_account;
    expired.token.clear();
    persist(expired);
}

void AccountModel::clearOrganizationState()
{
    m_enterprise->reset();
}

std::expected<DeviceDescription, KeychainFailure> AccountModel::identifiedDevice()
{
    if (m_device)
        return *m_device;
    auto read = m_readIdentity();
    if (!read) {
        assign(m_deviceIdentityFailure, std::optional<KeychainFailure>(read.error()), Property::deviceIdentityFailure);
        return std::unexpected(read.error());
    }
    assign(m_deviceIdentityFailure, std::optional<KeychainFailure>(), Property::deviceIdentityFailure);
    assign(m_device, std::optional<DeviceDescription>(*read), Property::device);
    logger().info(QStringLiteral("Device identifier read: device ") + read->shortID());
    return *read;
}

// MARK: Devices

void AccountModel::adoptInventory(const DeviceInventory& inventory, const QString& token)
{
    if (!isCurrentToken(token))
        return;
    const auto newDate = inventory.asOfDate();
    const auto heldDate = m_inventory ? m_inventory->asOfDate() : std::nullopt;
    const bool replace = !m_inventory || !heldDate
                         || (newDate && newDate->secondsSinceReferenceDate() >= heldDate->secondsSinceReferenceDate());
    if (replace)
        assign(m_inventory, std::optional<DeviceInventory>(inventory), Property::inventory);
    if (m_device) {
        if (const auto entry = inventory.device(m_device->id))
            reconcileName(entry->name, token);
    }
}

QCoro::Task<std::optional<BackendError>> AccountModel::fetchInventory(QString token)
{
    QPointer<AccountModel> self(this);
    const BackendClient client = m_client;
    auto request = client.deviceInventory(token);
    const auto answered = co_await std::move(request);
    if (!answered)
        co_return answered.error();
    if (self && isCurrentToken(token)) {
        adoptInventory(*answered, token);
        assign(m_lastInventoryFailed, false, Property::lastInventoryFailed);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AccountModel::loadInventory()
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn())
        co_return;
    const QString token = m_account->token;
    auto fetching = fetchInventory(token);
    const auto failure = co_await std::move(fetching);
    if (!self || !failure || failure->isCancelled())
        co_return;
    logger().warning(QStringLiteral("The account's devices could not be listed; ")
                     + AppLog::describeMinimal(*failure));
    if (!isCurrentToken(token))
        co_return;
    assign(m_lastInventoryFailed, true, Property::lastInventoryFailed);
    if (failure->isStatus(401))
        expireSession(token);
}

QCoro::Task<void> AccountModel::loadInventoryIfNeeded()
{
    if (isSignedIn() && (!m_inventory || m_lastInventoryFailed))
        co_await loadInventory();
}

QCoro::Task<void> AccountModel::renameThisDevice(QString name)
{
    QPointer<AccountModel> self(this);
    if (!DeviceName::trimmed(name).isEmpty()) {
        if (const auto message = DeviceName::validationMessage(name)) {
            setNotice(Notice{QStringLiteral("Invalid Device Name"), *message});
            co_return;
        }
    }
    if (m_defaults) {
        DeviceIdentity::setCustomName(name, *m_defaults);
        assign(m_customDeviceName, DeviceIdentity::customName(*m_defaults), Property::customDeviceName);
    } else {
        assign(m_customDeviceName, DeviceName::truncate(name), Property::customDeviceName);
    }
    if (m_device && m_device->name != deviceName()) {
        m_device->name = deviceName();
        Q_EMIT changed(Property::device);
    }
    if (deviceRenamed)
        deviceRenamed();
    logger().notice(QStringLiteral("This device was renamed")
                    + (m_customDeviceName.isEmpty() ? QStringLiteral(" back to the system's name") : QString()));
    if (isSignedIn() && m_device && !deviceName().isEmpty()) {
        auto renaming = renameOnAccount(m_device->id, deviceName());
        co_await std::move(renaming);
        if (!self)
            co_return;
    }
    auto checking = checkIn(QStringLiteral("device renamed"), Duration::zero(), std::nullopt, std::nullopt);
    co_await std::move(checking);
}

QCoro::Task<void> AccountModel::renameOnAccount(QString deviceID, QString name)
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn() || m_activity != Activity::idle)
        co_return;
    const QString token = m_account->token;
    setActivity(Activity::editingDevice);
    setNotice(std::nullopt);
    co_await rename(deviceID, name, token);
    if (self)
        setActivity(Activity::idle);
}

QCoro::Task<void> AccountModel::rename(QString deviceID, QString name, QString token)
{
    QPointer<AccountModel> self(this);
    if (const auto message = DeviceName::validationMessage(name)) {
        setNotice(Notice{QStringLiteral("Invalid Device Name"), *message});
        co_return;
    }
    const BackendClient client = m_client;
    auto request = client.renameDevice(token, deviceID, DeviceName::trimmed(name));
    const auto answered = co_await std::move(request);
    if (!self)
        co_return;
    if (answered)
        adoptInventory(*answered, token);
    else
        fail(answered.error(), token, QStringLiteral("Could Not Rename Device"), QStringLiteral("device rename"));
}

void AccountModel::reconcileName(const QString& listed, const QString& token)
{
    if (m_customDeviceName.isEmpty() || listed == m_customDeviceName || m_nameSentToAccount == m_customDeviceName)
        return;
    if (!m_networkEnabled || m_stopped || !m_device)
        return;
    m_nameSentToAccount = m_customDeviceName;
    sendReconciledName(token, m_device->id, m_customDeviceName);
}

QCoro::Task<void> AccountModel::sendReconciledName(QString token, QString deviceID, QString name)
{
    QPointer<AccountModel> self(this);
    const BackendClient client = m_client;
    auto request = client.renameDevice(token, deviceID, name);
    const auto answered = co_await std::move(request);
    if (!self)
        co_return;
    if (!answered) {
        logger().warning(QStringLiteral("The account's name for this device could not be updated; ")
                         + AppLog::describeMinimal(answered.error()));
        co_return;
    }
    if (!isCurrentToken(token))
        co_return;
    adoptInventory(*answered, token);
    logger().notice(QStringLiteral("The account's name for this device now matches the device's"));
}

QCoro::Task<bool> AccountModel::remove(QString deviceID)
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn() || m_activity != Activity::idle)
        co_return false;
    const QString token = m_account->token;
    setActivity(Activity::editingDevice);
    setNotice(std::nullopt);
    const BackendClient client = m_client;
    auto request = client.removeDevice(token, deviceID);
    const auto answered = co_await std::move(request);
    if (!self)
        co_return false;
    bool removed = false;
    if (answered) {
        if (isCurrentToken(token)) {
            adoptInventory(*answered, token);
            logger().notice(QStringLiteral("Device removed from the account"));
            removed = true;
        }
    } else {
        fail(answered.error(), token, QStringLiteral("Could Not Remove Device"), QStringLiteral("device removal"));
    }
    setActivity(Activity::idle);
    co_return removed;
}

QCoro::Task<void> AccountModel::refreshAccountSettings()
{
    QPointer<AccountModel> self(this);
    const auto token = accountToken();
    auto checking = checkIn(QStringLiteral("account settings"), accountSettingsInterval, std::nullopt, std::nullopt);
    co_await std::move(checking);
    if (self && isCurrentToken(token))
        co_await loadInventoryIfNeeded();
}

QCoro::Task<void> AccountModel::refreshAutomationDevices()
{
    QPointer<AccountModel> self(this);
    if (!isSignedIn())
        co_return;
    const QString token = m_account->token;
    auto fetching = fetchInventory(token);
    const auto failure = co_await std::move(fetching);
    if (!self || !failure || !isCurrentToken(token))
        co_return;
    assign(m_lastInventoryFailed, true, Property::lastInventoryFailed);
    if (failure->isStatus(401))
        expireSession(token);
}

} // namespace orlentis

