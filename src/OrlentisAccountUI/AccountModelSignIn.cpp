// AccountModel's sign-in through the browser, and adopting the account it returns.
#include "OrlentisAccountUI/AccountModel.h"

#include "CameraSupport/AppLog.h"
#include "NimbraAccount/BrowserSession.h"
#include "NimbraCore/NimbraToken.h"
#include "OrlentisAccountUI/AccountModelInternal.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccounts/AppleWebSignIn.h"

namespace orlentis {

using accountModel::logger;
using nimbra::NimbraToken;

namespace {

const QString kSignInFailed = QStringLiteral("Sign In Failed");

QString couldNotComplete()
{
    return QStringLiteral("Apple sign-in could not be completed. Try again.");
}

} // namespace

QCoro::Task<void> AccountModel::startWebSignIn()
{
    if (m_activity != Activity::idle)
        co_return;
    QPointer<AccountModel> self(this);
    setActivity(Activity::signingIn);
    setNotice(std::nullopt);
    co_await signInWithAppleInBrowser();
    if (self)
        setActivity(Activity::idle);
}

QCoro::Task<void> AccountModel::signInWithAppleInBrowser()
{
    QPointer<AccountModel> self(this);
    const std::optional<QString> session = accountToken();
    const QString state = NimbraToken::random();
    // Only its digest leaves the device; the completion proves the attempt with the raw value.
    const QString verifier = NimbraToken::random();
    logger().info(QStringLiteral("Web Sign in with Apple requested"));
    const QString nonceHash = NimbraToken::sha256Hex(NimbraToken::random());
    const QString verifierHash = NimbraToken::sha256Base64URL(verifier);

    const auto device = identifiedDevice();
    if (!device) {
        reportWebSignInFailure(session, device.error().description(), kSignInFailed, couldNotComplete());
        co_return;
    }
    // Without a handler for the callback the browser's answer never comes back: say so now
    // rather than wait for it.
    if (m_prepareSignInCallback) {
        if (const auto prepared = m_prepareSignInCallback(); !prepared) {
            reportWebSignInFailure(session, QStringLiteral("no handler for the sign-in callback"), kSignInFailed,
                                   prepared.error());
            co_return;
        }
    }
    // A refused or failed service request: a transport failure says what went wrong, others say
    // only that the sign-in could not complete.
    const auto reportRequestFailure = [this, &session](const BackendError& error) {
        reportWebSignInFailure(session, AppLog::describeMinimal(error), kSignInFailed,
                               error.kind() == BackendError::Kind::transport ? error.errorDescription()
                                                                             : couldNotComplete());
    };
    const BackendClient client = m_client;
    auto startRequest = client.startAppleSignIn(state, nonceHash, verifierHash, device->id);
    const auto started = co_await std::move(startRequest);
    if (!self)
        co_return;
    if (!started) {
        reportRequestFailure(started.error());
        co_return;
    }
    if (!isCurrentToken(session))
        co_return;

    // The session is a child only while it waits, so the Cancel button reaches it.
    auto* browser = new nimbra::BrowserSession(m_openURL, m_signInTimeout, this);
    m_browserSession = browser;
    assign(m_waitingForBrowser, true, Property::waitingForBrowser);
    auto opening = browser->open(*started, QString::fromUtf16(AppleWebSignIn::callbackScheme));
    const auto opened = co_await std::move(opening);
    if (!self)
        co_return;
    browser->deleteLater();
    assign(m_waitingForBrowser, false, Property::waitingForBrowser);
    if (!opened) {
        reportWebSignInFailure(session, QStringLiteral("the browser could not be opened"), kSignInFailed,
                               couldNotComplete());
        co_return;
    }
    if (!opened->has_value()) {
        logger().info(QStringLiteral("Web Apple sign-in closed without returning"));
        co_return;
    }
    if (!isCurrentToken(session))
        co_return;

    const auto ticket = AppleWebSignIn::ticket(**opened, state);
    if (!ticket) {
        if (std::holds_alternative<AppleWebSignIn::AttemptExpired>(ticket.error()))
            reportWebSignInFailure(session, QStringLiteral("the sign-in attempt expired"),
                                   QStringLiteral("Sign In Expired"),
                                   QStringLiteral("Apple sign-in took too long to finish. Try again."));
        else
            reportWebSignInFailure(session, AppLog::describeMinimal(std::get<BackendError>(ticket.error())),
                                   kSignInFailed, couldNotComplete());
        co_return;
    }
    if (!ticket->has_value()) {
        logger().info(QStringLiteral("Web Apple sign-in cancelled"));
        co_return;
    }

    logger().notice(QStringLiteral("Web Apple sign-in returned; asking the service for a session"));
    const QString sessionToken = NimbraToken::random();
    auto completeRequest = client.completeAppleSignIn(state, **ticket, verifier, sessionToken);
    const auto completed = co_await std::move(completeRequest);
    if (!self)
        co_return;
    if (!completed) {
        reportRequestFailure(completed.error());
        co_return;
    }
    if (!isCurrentToken(session))
        co_return;

    adoptSignIn(completed->account, sessionToken, completed->appleUserID);
    co_await checkIn(QStringLiteral("sign-in"));
    if (self && isCurrentToken(sessionToken))
        co_await loadInventoryIfNeeded();
}

void AccountModel::reportWebSignInFailure(const std::optional<QString>& session, const QString& description,
                                          QString title, QString text)
{
    if (!isCurrentToken(session))
        return;
    logger().error(QStringLiteral("Web sign-in failed; ") + description);
    setNotice(Notice{std::move(title), std::move(text)});
}

void AccountModel::cancelSignIn()
{
    if (auto* browser = qobject_cast<nimbra::BrowserSession*>(m_browserSession.data()))
        browser->cancel();
}

bool AccountModel::handleSignInCallback(const QString& url)
{
    return nimbra::BrowserSession::deliverCallback(url);
}

bool AccountModel::adoptSignIn(const AccountSummary& summary, const QString& token, const QString& appleUserID)
{
    const std::optional<QString> previousOrganization = m_account ? m_account->organizationID : std::nullopt;
    StoredAccount account{.recordVersion = 1,
                          .authenticationKind = StoredAccount::AuthenticationKind::apple,
                          .accountID = summary.accountID,
                          .token = token,
                          .appleUserID = appleUserID,
                          .email = summary.email,
                          .name = summary.name};
    if (m_account && m_account->accountID == summary.accountID) {
        account.organizationID = m_account->organizationID;
        account.stateVersion = m_account->stateVersion;
    }
    setNotice(std::nullopt);
    const bool saved = persist(account);
    assign(m_expiredSessionToken, std::optional<QString>(), Property::expiredSessionToken);
    assign(m_inventory, std::optional<DeviceInventory>(), Property::inventory);
    assign(m_lastInventoryFailed, false, Property::lastInventoryFailed);
    clearOrganizationState();
    if (saved && appleSignedIn)
        appleSignedIn(account.accountID, previousOrganization);
    logger().notice(QStringLiteral("Signed in: account ") + account.shortAccountID());
    return saved;
}

} // namespace orlentis
