#include "NimbraAccount/AccountModel.h"

#include "NimbraTransport/ContinuousClock.h"
#include "NimbraAccount/KeychainAccountStore.h"
#include "NimbraCore/AppleWebSignIn.h"
#include "NimbraCore/QueuedCall.h"
#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/NimbraToken.h"
#include "NimbraCore/ServiceSnapshot.h"
#include "NimbraDevice/DeviceIdentity.h"
#include "NimbraDevice/CheckInSchedule.h"
#include "NimbraDevice/NetworkConnectivity.h"
#include "NimbraTransport/DiagnosticDescription.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "OrlentisAccounts/SupportRedaction.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QUrlQuery>

namespace nimbra {

using namespace std::chrono_literals;
using orlentis::DefaultsDatabase;

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString firstCharacters(const QString& text, qsizetype count) { return text.left(count); }

const QString kSignInFailed = QStringLiteral("Sign In Failed");
const QString kAppleSignInIncomplete = QStringLiteral("Apple sign-in could not be completed. Try again.");
const QString kStorageSentence =
    QStringLiteral("The account change could not be saved on this device. Sign in again after the next launch.");

// The refused callback named by its parts, never its values.
QString refusedLinkDescription(const QString& callback)
{
    const QUrl url(callback);
    const QString scheme = url.scheme().isEmpty() ? QStringLiteral("none") : url.scheme();
    const QString host = url.host(QUrl::FullyEncoded).isEmpty() ? QStringLiteral("none") : url.host(QUrl::FullyEncoded);
    QStringList fields;
    for (const auto& item : QUrlQuery(url).queryItems())
        fields.append(item.first);
    return QStringLiteral("Web Apple sign-in returned a link this app refuses: scheme ") + scheme
           + QStringLiteral(", host ") + host + QStringLiteral(", path ")
           + (url.path().isEmpty() ? QStringLiteral("empty") : QStringLiteral("present")) + QStringLiteral(", fields ")
           + fields.join(u',');
}

} // namespace

AccountModel::Storage::Storage(const QString& prefix)
    : snapshotKey(prefix + QStringLiteral(".serviceSnapshot"))
    , suppressAccountRestoreKey(prefix + QStringLiteral(".suppressAccountRestore"))
{
}

AccountModel::Storage AccountModel::Storage::standard() { return Storage(QStringLiteral("Nimbra")); }

AccountModel::KeychainServices::KeychainServices(const QString& bundleID)
    : account(bundleID + QStringLiteral(".nimbra.account"))
{
}

const AccountModel::Notice& AccountModel::storageFailureNotice()
{
    static const Notice notice{QStringLiteral("Account Storage Failed"), kStorageSentence};
    return notice;
}

AccountModel::AccountModel(NimbraClient client, std::unique_ptr<AccountStore> store,
                           std::shared_ptr<DefaultsDatabase> defaults, Storage storage, Options options,
                           QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_store(std::move(store))
    , m_defaults(std::move(defaults))
    , m_storage(std::move(storage))
    , m_connectivity(std::move(options.connectivity))
    , m_appleCredentialState(std::move(options.appleCredentialState))
    , m_openBrowser(std::move(options.openBrowser))
    , m_clock(options.clock ? std::move(options.clock) : ContinuousClock::system())
    , m_wallClock(options.wallClock ? std::move(options.wallClock) : WallClock::system())
    , m_loopSleep([clock = ContinuousClock::system()](std::chrono::nanoseconds duration, CancelToken cancel) {
        return clock->sleep(duration, std::move(cancel));
    })
{
    if (options.appName)
        m_appName = *options.appName;
    else if (auto name = BundleInfo::mainBundle().stringValue(QStringLiteral("CFBundleDisplayName")))
        m_appName = *name;
    else if (auto bundleName = BundleInfo::mainBundle().stringValue(QStringLiteral("CFBundleName")))
        m_appName = *bundleName;
    else
        m_appName = QStringLiteral("this app");

    m_isOnline = !m_connectivity;

    // Linux has no system Apple ID provider to ask; a revoked Apple credential shows at the next
    // check-in as a revoked session instead.
    if (!m_appleCredentialState)
        m_appleCredentialState = [](QString) -> QCoro::Task<std::expected<AppleCredentialState, NimbraError>> {
            co_return AppleCredentialState::authorized;
        };
    if (!m_openBrowser)
        m_openBrowser = [](QUrl url, QString scheme) -> QCoro::Task<BrowserSession::Result> {
            BrowserSession session;
            co_return co_await session.open(std::move(url), std::move(scheme));
        };
    m_device = options.device ? *options.device : DeviceIdentity::current(m_client.identity().bundleID);

    restoreAccount();
    restoreStatus();

    QString prerelease = QStringLiteral("unknown");
    if (m_status && m_status->isPrerelease)
        prerelease = boolText(*m_status->isPrerelease);
    m_logger.info(QStringLiteral("Account state at launch: device ") + m_device.shortID()
                  + QStringLiteral(", signed in = ") + boolText(isSignedIn()) + QStringLiteral(", session expired = ")
                  + boolText(sessionExpired()) + QStringLiteral(", prerelease = ") + prerelease
                  + (m_statusIsProvisional ? QStringLiteral(" (provisional)") : QString()));
}

AccountModel::~AccountModel()
{
    // Running work holds the model weakly and ends quietly; only the monitor must not call back.
    if (m_connectivity)
        m_connectivity->stop();
}

std::unique_ptr<AccountModel> AccountModel::production(NimbraConfiguration configuration, ClientIdentity identity,
                                                       KeychainServices keychain, Storage storage,
                                                       std::optional<QString> appName)
{
    auto connectivity = std::make_shared<NetworkConnectivity>();
    std::weak_ptr<NetworkConnectivity> weakConnectivity = connectivity;
    NimbraClient client(std::move(configuration), identity, std::make_shared<QtNetworkTransport>(),
                        [weakConnectivity] {
                            const auto held = weakConnectivity.lock();
                            return held && held->isOnline();
                        });
    auto store = std::make_unique<KeychainAccountStore>(keychain.account, QStringLiteral("Account"));
    return std::make_unique<AccountModel>(std::move(client), std::move(store), DefaultsDatabase::standard(),
                                          std::move(storage),
                                          Options{.device = DeviceIdentity::current(identity.bundleID),
                                                  .connectivity = std::move(connectivity),
                                                  .appName = std::move(appName)});
}

void AccountModel::setNotice(std::optional<Notice> notice) { assign(m_notice, std::move(notice)); }

std::optional<QString> AccountModel::accountToken() const
{
    return m_account ? std::optional<QString>(m_account->token) : std::nullopt;
}

// MARK: construction and the one write path

void AccountModel::restoreAccount()
{
    if (m_defaults->boolValue(m_storage.suppressAccountRestoreKey).value_or(false)) {
        persist(std::nullopt);
        return;
    }
    auto loaded = m_store->load();
    if (!loaded) {
        m_logger.error(QStringLiteral("The stored account could not be loaded"), loaded.error().errorInfo());
        setNotice(storageFailureNotice());
        return;
    }
    assign(m_account, std::move(*loaded));
}

void AccountModel::restoreStatus()
{
    const auto data = m_defaults->dataValue(m_storage.snapshotKey);
    if (!data)
        return;
    const auto object = json::parseObject(*data);
    if (!object)
        return;
    const auto snapshot = ServiceSnapshot::fromJson(*object);
    if (!snapshot)
        return;
    const auto kept = snapshot->statusFor(m_client.identity());
    if (!kept)
        return;
    assign(m_status, std::optional<ServiceStatus>(kept->status));
    assign(m_statusIsProvisional, kept->provisional);
}

bool AccountModel::persist(std::optional<StoredAccount> account)
{
    // The marker outlives a failed or interrupted write, so the next launch erases the stored
    // account instead of restoring a stale one.
    [[maybe_unused]] const auto marked =
        m_defaults->setValue(m_storage.suppressAccountRestoreKey, DefaultsDatabase::Value::fromBool(true));
    const bool sessionChanged = m_account.has_value() != account.has_value()
                                || (m_account && (m_account->token != account->token
                                                  || m_account->accountID != account->accountID));
    if (sessionChanged) {
        ++m_sessionGeneration;
        Q_EMIT changed();
    }
    assign(m_account, account);
    const auto saved = m_store->save(account);
    if (!saved) {
        m_logger.error(QStringLiteral("The stored account could not be updated; restoration is disabled"),
                       saved.error().errorInfo());
        setNotice(storageFailureNotice());
        return false;
    }
    [[maybe_unused]] const auto unmarked = m_defaults->remove(m_storage.suppressAccountRestoreKey);
    if (m_notice == storageFailureNotice())
        setNotice(std::nullopt);
    return true;
}

// MARK: check-ins

void AccountModel::start()
{
    if (m_loopStarted)
        return;
    m_loopStarted = true;
    if (m_connectivity) {
        QPointer<AccountModel> self(this);
        m_connectivity->startOnChange([self](bool online) {
            // Reported on the monitor's thread; the state belongs to the main thread.
            nimbra::queueCall(
                self.data(),
                [self, online] {
                    if (self)
                        self->setOnline(online);
                });
        });
    }
    restartCheckInLoop();
}

void AccountModel::stop()
{
    m_loopStarted = false;
    ++m_loopGeneration;
    m_loopCancel.cancel();
    if (m_checkIn)
        m_checkIn->cancel.cancel();
    for (const auto& cancel : std::as_const(m_signOutTasks))
        cancel.cancel();
    m_signOutTasks.clear();
    if (m_connectivity)
        m_connectivity->stop();
}

void AccountModel::foreground()
{
    [[maybe_unused]] auto task = checkIn(0ns);
}

void AccountModel::setOnline(bool online)
{
    assign(m_isOnline, online);
    if (online) {
        if (m_loopStarted)
            restartCheckInLoop();
    } else if (m_checkIn) {
        m_checkIn->cancel.cancel();
    }
}

void AccountModel::restartCheckInLoop()
{
    m_loopCancel.cancel();
    m_loopCancel = CancelToken();
    [[maybe_unused]] auto loop = runLoop(++m_loopGeneration, m_loopCancel);
}

QCoro::Task<void> AccountModel::runLoop(quint64 generation, CancelToken cancel)
{
    QPointer<AccountModel> self(this);
    const LoopSleep sleep = m_loopSleep;
    std::int64_t failures = 0;
    while (true) {
        if (!self || cancel.isCancelled() || generation != m_loopGeneration || !m_isOnline)
            co_return;
        const bool answered = co_await checkIn(0ns);
        if (!self || cancel.isCancelled())
            co_return;
        std::chrono::nanoseconds delay = CheckInSchedule::interval;
        if (answered) {
            failures = 0;
        } else {
            ++failures;
            delay = CheckInSchedule::retryDelay(failures);
        }
        if (!co_await sleep(delay, cancel))
            co_return;
    }
}

QCoro::Task<bool> AccountModel::checkIn(std::chrono::nanoseconds minimumInterval)
{
    if (!m_isOnline)
        co_return false;
    QPointer<AccountModel> self(this);
    if (const auto running = m_checkIn) {
        const bool same = running->token == accountToken();
        while (!running->done) {
            co_await qCoro(this, &AccountModel::checkInEnded);
            if (!self)
                co_return false;
        }
        if (same)
            co_return running->result;
        co_return co_await checkIn(0ns);
    }
    if (m_lastCheckInEnded) {
        const auto elapsed = m_clock->now() - *m_lastCheckInEnded;
        if (elapsed < minimumInterval) {
            m_logger.debug(QStringLiteral("Check-in skipped: the last one ended ") + durationLogged(elapsed)
                           + QStringLiteral(" ago"));
            co_return false;
        }
    }
    // The run is kept before its request starts: a request refused at once (offline) ends inside
    // runCheckIn, and a later caller must find it finished rather than wait on it forever.
    auto run = std::make_shared<CheckInRun>();
    run->token = accountToken();
    m_checkIn = run;
    assign(m_isCheckingIn, true);
    [[maybe_unused]] auto task = runCheckIn(run, m_sessionGeneration);
    while (!run->done) {
        co_await qCoro(this, &AccountModel::checkInEnded);
        if (!self)
            co_return false;
    }
    co_return run->result;
}

QCoro::Task<void> AccountModel::paneAppeared(std::chrono::nanoseconds minimumInterval)
{
    co_await checkIn(minimumInterval);
}

QCoro::Task<void> AccountModel::runCheckIn(std::shared_ptr<CheckInRun> run, quint64 generation)
{
    QPointer<AccountModel> self(this);
    const bool result = co_await performCheckIn(run, generation);
    run->result = result;
    run->done = true;
    if (!self)
        co_return;
    if (m_checkIn == run)
        m_checkIn.reset();
    assign(m_isCheckingIn, m_checkIn != nullptr);
    m_lastCheckInEnded = m_clock->now();
    Q_EMIT checkInEnded();
}

QCoro::Task<bool> AccountModel::performCheckIn(std::shared_ptr<CheckInRun> run, quint64 generation)
{
    QPointer<AccountModel> self(this);
    const std::optional<QString> token = run->token;
    std::optional<QString> sendToken;
    if (token && !token->isEmpty())
        sendToken = token;
    auto response = co_await m_client.checkIn(m_device, sendToken, run->cancel);
    if (!self)
        co_return false;
    if (!response) {
        if (run->cancel.isCancelled() || response.error().isCancelled())
            co_return false;
        m_logger.warning(QStringLiteral("Check-in failed; cached account state retained. ")
                         + response.error().safeLogDescription());
        co_return false;
    }
    if (run->cancel.isCancelled() || m_sessionGeneration != generation || accountToken() != token)
        co_return false;

    assign(m_status, std::optional<ServiceStatus>(response->status));
    assign(m_statusIsProvisional, false);
    storeSnapshot(response->status);
    if (token && !token->isEmpty()) {
        switch (response->session) {
        case CheckInResponse::Session::expired:
        case CheckInResponse::Session::revoked: expireSession(*token); break;
        case CheckInResponse::Session::valid:
            if (response->account)
                refreshAccount(*response->account, *token);
            break;
        case CheckInResponse::Session::none: break;
        }
    }
    co_return true;
}

void AccountModel::storeSnapshot(const ServiceStatus& status)
{
    const ClientIdentity& identity = m_client.identity();
    const ServiceSnapshot snapshot{.status = status,
                                   .bundleID = identity.bundleID,
                                   .appVersion = identity.version,
                                   .channel = identity.channel,
                                   .checkedAt = m_wallClock->now()};
    const auto data = json::write(snapshot.toJson());
    if (data)
        [[maybe_unused]] const auto stored =
            m_defaults->setValue(m_storage.snapshotKey, DefaultsDatabase::Value::fromData(*data));
}

void AccountModel::refreshAccount(const AccountSummary& summary, const QString& token)
{
    if (!m_account || m_account->token != token || m_account->accountID != summary.accountID)
        return;
    StoredAccount copy = *m_account;
    copy.email = summary.email;
    copy.name = summary.name;
    if (copy != *m_account)
        persist(copy);
}

void AccountModel::expireSession(const QString& token)
{
    if (!m_account || token.isEmpty() || m_account->token != token)
        return;
    m_logger.notice(QStringLiteral("The session for account ") + firstCharacters(m_account->accountID, 8)
                    + QStringLiteral(" expired"));
    m_expiredSessionToken = token;
    StoredAccount copy = *m_account;
    copy.token.clear();
    persist(copy);
}

QCoro::Task<void> AccountModel::checkAppleCredential()
{
    if (!m_isOnline || usesWebSignIn() || !isSignedIn())
        co_return;
    QPointer<AccountModel> self(this);
    const QString token = m_account->token;
    const auto state = co_await m_appleCredentialState(m_account->appleUserID);
    if (!self || !state || *state != AppleCredentialState::revoked)
        co_return;
    if (!m_account || m_account->token != token)
        co_return;
    m_logger.notice(QStringLiteral("Apple reports the credential revoked; forgetting the account"));
    m_expiredSessionToken.reset();
    persist(std::nullopt);
}

// MARK: status report

QStringList AccountModel::reportLines() const
{
    QString accountLine = QStringLiteral("Account: ");
    if (isSignedIn())
        accountLine += QStringLiteral("signed in");
    else if (sessionExpired())
        accountLine += QStringLiteral("session expired");
    else
        accountLine += QStringLiteral("not signed in");
    if (m_account)
        accountLine += QStringLiteral(", ") + firstCharacters(m_account->accountID, 8);

    QString release = QStringLiteral("Release: ");
    if (!m_status) {
        release += QStringLiteral("service never reached");
    } else {
        release += QStringLiteral("prerelease = ")
                   + (m_status->isPrerelease ? boolText(*m_status->isPrerelease) : QStringLiteral("unknown"))
                   + QStringLiteral(", production version ")
                   + m_status->productionVersion.value_or(QStringLiteral("none"))
                   + (m_statusIsProvisional ? QStringLiteral(" (provisional)") : QString());
    }
    return {QStringLiteral("Device ID: ") + m_device.id, accountLine, release};
}

// MARK: diagnostics

QCoro::Task<NimbraClient::Result<DiagnosticReceipt>> AccountModel::submitDiagnostics(QString archivePath,
                                                                                     QString description,
                                                                                     QString email,
                                                                                     std::optional<QString> category)
{
    m_logger.notice(QStringLiteral("Sending a diagnostic archive: device ") + m_device.shortID()
                    + QStringLiteral(", signed in = ") + boolText(isSignedIn())
                    + QStringLiteral(", reply address given = ") + boolText(!email.isEmpty()));
    const std::optional<QString> token = isSignedIn() ? std::optional<QString>(m_account->token) : std::nullopt;
    // Redacted before the cut, so the marker can never push a description over the limit.
    const QString sent = DiagnosticDescription::truncate(orlentis::SupportRedaction::redactURLs(description));
    const NimbraLogger logger = m_logger;
    auto receipt = co_await m_client.submitDiagnostics(std::move(archivePath), sent, std::move(email), m_device, token,
                                                       std::move(category));
    if (receipt)
        logger.notice(QStringLiteral("Diagnostic archive received by the service: reference ") + receipt->reference);
    co_return receipt;
}

// MARK: sign-in

QCoro::Task<void> AccountModel::signInWithAppleInBrowser()
{
    if (m_activity != Activity::idle)
        co_return;
    QPointer<AccountModel> self(this);
    const std::optional<QString> startToken = accountToken();
    setActivity(Activity::signingIn);
    setNotice(std::nullopt);
    const QString state = NimbraToken::random();
    const QString nonce = NimbraToken::random();
    const QString verifier = NimbraToken::random();
    m_logger.info(QStringLiteral("Web Sign in with Apple requested"));

    const QString scheme = m_client.configuration().authCallbackScheme;
    auto authorization = co_await m_client.startAppleSignIn(state, NimbraToken::sha256Hex(nonce),
                                                            NimbraToken::sha256Base64URL(verifier), m_device.id);
    if (!self)
        co_return;
    if (!authorization) {
        failWebSignIn(authorization.error(), startToken);
        co_return;
    }
    if (accountToken() != startToken) {
        setActivity(Activity::idle);
        co_return;
    }

    auto callback = co_await m_openBrowser(*authorization, scheme);
    if (!self)
        co_return;
    if (!callback) {
        failWebSignIn(callback.error(), startToken);
        co_return;
    }
    if (!*callback) {
        m_logger.info(QStringLiteral("Web Apple sign-in closed without returning"));
        setActivity(Activity::idle);
        co_return;
    }
    if (accountToken() != startToken) {
        setActivity(Activity::idle);
        co_return;
    }
    const auto ticket = AppleWebSignIn::ticket(**callback, scheme, state);
    if (!ticket) {
        m_logger.warning(refusedLinkDescription(**callback));
        failWebSignIn(ticket.error(), startToken);
        co_return;
    }
    if (!*ticket) {
        m_logger.info(QStringLiteral("Web Apple sign-in cancelled"));
        setActivity(Activity::idle);
        co_return;
    }

    m_logger.notice(QStringLiteral("Web Apple sign-in returned; asking the service for a session"));
    const QString sessionToken = NimbraToken::random();
    auto result = co_await m_client.completeAppleSignIn(state, **ticket, verifier, sessionToken);
    if (!self)
        co_return;
    if (!result) {
        failWebSignIn(result.error(), startToken);
        co_return;
    }
    if (accountToken() != startToken) {
        setActivity(Activity::idle);
        co_return;
    }
    adoptSignIn(result->account, sessionToken, result->appleUserID);
    co_await checkIn(0ns);
    if (!self)
        co_return;
    setActivity(Activity::idle);
}

void AccountModel::failWebSignIn(const NimbraClientError& error, const std::optional<QString>& startToken)
{
    if (accountToken() == startToken) {
        m_logger.error(QStringLiteral("Web sign-in failed"), error.errorInfo());
        const auto service = error.serviceError();
        const bool transport = service && service->kind() == NimbraError::Kind::transport;
        setNotice(Notice{kSignInFailed, transport ? error.errorDescription() : kAppleSignInIncomplete});
    }
    setActivity(Activity::idle);
}

void AccountModel::adoptSignIn(const AccountSummary& summary, const QString& token, const QString& appleUserID)
{
    const StoredAccount account{.accountID = summary.accountID,
                                .token = token,
                                .appleUserID = appleUserID,
                                .email = summary.email,
                                .name = summary.name};
    setNotice(std::nullopt);
    persist(account);
    m_expiredSessionToken.reset();
    m_logger.notice(QStringLiteral("Signed in: account ") + firstCharacters(summary.accountID, 8));
}

// MARK: sign-out and deletion

void AccountModel::signOut()
{
    if (m_activity != Activity::idle || !m_account)
        return;
    const StoredAccount signedOut = *m_account;
    m_expiredSessionToken.reset();
    persist(std::nullopt);
    if (signedOut.token.isEmpty() || !m_isOnline)
        return;
    const QUuid id = QUuid::createUuid();
    CancelToken cancel;
    m_signOutTasks.insert(id, cancel);
    [[maybe_unused]] auto task = runSignOut(id, signedOut.token, cancel);
}

QCoro::Task<void> AccountModel::runSignOut(QUuid id, QString token, CancelToken cancel)
{
    QPointer<AccountModel> self(this);
    [[maybe_unused]] const auto ended = co_await m_client.signOut(std::move(token), cancel);
    if (self)
        self->m_signOutTasks.remove(id);
}

QCoro::Task<void> AccountModel::deleteAccount()
{
    if (m_activity != Activity::idle || !isSignedIn())
        co_return;
    QPointer<AccountModel> self(this);
    const QString token = m_account->token;
    setActivity(Activity::deleting);
    m_logger.notice(QStringLiteral("Deleting account ") + firstCharacters(m_account->accountID, 8)
                    + QStringLiteral(" at the user's request"));
    const auto deleted = co_await m_client.deleteAccount(token);
    if (!self)
        co_return;
    if (deleted) {
        if (isCurrent(token)) {
            m_expiredSessionToken.reset();
            const bool removed = persist(std::nullopt);
            m_logger.notice(QStringLiteral("Account deleted"));
            QString text = QStringLiteral("Your ") + m_appName + QStringLiteral(" account has been deleted.");
            if (!removed)
                text += QStringLiteral(" The saved sign-in could not be removed from this device. ") + m_appName
                        + QStringLiteral(" will ignore it at launch.");
            setNotice(Notice{QStringLiteral("Account Deleted"), text});
        }
    } else {
        fail(deleted.error(), token, QStringLiteral("Could Not Delete Account"), QStringLiteral("account deletion"));
    }
    setActivity(Activity::idle);
}

void AccountModel::fail(const NimbraClientError& error, const QString& token, const QString& title,
                        const QString& operation)
{
    if (!isCurrent(token))
        return;
    m_logger.error(QStringLiteral("The ") + operation + QStringLiteral(" failed"), error.errorInfo());
    const auto service = error.serviceError();
    if (service && service->kind() == NimbraError::Kind::status && service->statusCode() == 401)
        expireSession(token);
    QString text = error.errorDescription();
    if (m_defaults->boolValue(m_storage.suppressAccountRestoreKey).value_or(false))
        text += QStringLiteral("\n\n") + kStorageSentence;
    setNotice(Notice{title, text});
}

bool AccountModel::isCurrent(const QString& token) const
{
    if (!m_account)
        return false;
    return m_account->token == token || (m_account->token.isEmpty() && m_expiredSessionToken == token);
}

} // namespace nimbra
