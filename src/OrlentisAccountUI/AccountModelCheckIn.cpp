// AccountModel's check-ins: the daily loop, the gate that shares one request, and what an answer changes.
#include "OrlentisAccountUI/AccountModel.h"

#include "CameraSupport/AppLog.h"
#include "NimbraDevice/CheckInSchedule.h"
#include "OrlentisAccountUI/AccountModelInternal.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace orlentis {

using namespace accountModel;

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

} // namespace orlentis
