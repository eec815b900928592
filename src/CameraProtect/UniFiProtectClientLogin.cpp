// UniFiProtectClient's local-account session: its cookie jar, the sign-in, the authentication latch and cooldowns.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectClientInternal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>

#include <memory>

namespace orlentis {

namespace {

// The QNAM must neither send nor store cookies by itself: API-key requests carry none, and
// local-account requests carry ours.
class NoCookies final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

void UniFiProtectClient::endSession()
{
    if (!m_session)
        return;
    // Deleting the manager would delete its replies without finishing them, leaving every request
    // waiting on one for ever. They are aborted from the event loop instead (their callers must not
    // resume inside ours), which ends each one cancelled, and the manager goes once they are gone.
    QNetworkAccessManager* ending = m_session.release();
    const auto replies = ending->findChildren<QNetworkReply*>();
    if (replies.isEmpty()) {
        ending->deleteLater();
        return;
    }
    auto remaining = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply* reply : replies) {
        QObject::connect(reply, &QObject::destroyed, ending, [ending, remaining] {
            if (--*remaining == 0)
                ending->deleteLater();
        });
        QMetaObject::invokeMethod(reply, [reply] { abortUnlessEnded(reply); }, Qt::QueuedConnection);
    }
}

void UniFiProtectClient::makeSession()
{
    endSession();
    m_session = std::make_unique<QNetworkAccessManager>();
    m_session->setCookieJar(new NoCookies);
    m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_session->setAutoDeleteReplies(false);
    m_cookies = std::make_unique<QNetworkCookieJar>();
}

UniFiProtectClient::Result<void> UniFiProtectClient::retryAuthentication()
{
    if (auto cooling = throwIfCoolingDown(); !cooling)
        return cooling;
    m_authenticationFailure.reset();
    return {};
}

UniFiProtectClient::Result<void> UniFiProtectClient::throwIfCoolingDown() const
{
    if (m_nextRequestDate && m_options.clock->now() < *m_nextRequestDate)
        return std::unexpected(UniFiProtectError(m_cooldownError.value_or(OrlentisError::networkUnreachable())));
    return {};
}

void UniFiProtectClient::latchAuthenticationFailure(const OrlentisError& error)
{
    m_loginDate.reset();
    m_authenticationFailure = error;
    const auto end = m_options.clock->now().addingSeconds(60);
    m_nextRequestDate = m_nextRequestDate ? std::max(*m_nextRequestDate, end) : end;
    m_cooldownError = error;
}

void UniFiProtectClient::coolDown(double seconds, const OrlentisError& error)
{
    m_nextRequestDate = m_options.clock->now().addingSeconds(seconds);
    m_cooldownError = error;
}

void UniFiProtectClient::coolDownWhileDown(const OrlentisError& error, bool answered)
{
    const auto now = m_options.clock->now();
    if (!m_downSince || now < *m_downSince)
        m_downSince = now;
    m_downUnanswered = !answered;
    coolDown(downWait(now.secondsSince(*m_downSince)), error);
    if (!m_downWatch) {
        m_downWatch = std::make_shared<bool>(true);
        watchWhileDown(m_downWatch, m_generation);
    }
}

double UniFiProtectClient::downWait(double downSeconds)
{
    return downSeconds < kDownQuickly ? kUnreachableCooldown : downSeconds < kDownForLong ? kDownCooldown : kDownForLongCooldown;
}

void UniFiProtectClient::noteAsked()
{
    m_lastAskedDate = m_options.clock->now();
}

QCoro::Task<bool> UniFiProtectClient::knock()
{
    auto alive = m_alive;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(m_system.host, quint16(m_system.port));
    const bool connected = co_await qCoro(socket).waitForConnected(m_options.knockTimeout);
    socket.abort();
    co_return *alive && connected;
}

QCoro::Task<void> UniFiProtectClient::watchWhileDown(std::shared_ptr<bool> running, int generation)
{
    auto alive = m_alive;
    const auto watching = [&] {
        if (!*alive || !*running)
            return false;
        const auto now = m_options.clock->now();
        const bool asked = m_lastAskedDate && now.secondsSince(*m_lastAskedDate) < kWatchPatience;
        if (generation == m_generation && m_downSince && asked && !m_authenticationFailure)
            return true;
        *running = false;
        if (m_downWatch == running)
            m_downWatch.reset();
        return false;
    };
    // A long outage leaves the console alone for a minute at a time; a knock costs it nothing, so
    // pictures come back within seconds of it serving instead of at the end of that minute.
    while (watching()) {
        co_await QCoro::sleepFor(m_options.knockInterval);
        if (!watching())
            co_return;
        const auto now = m_options.clock->now();
        const bool cooling = m_nextRequestDate && now < *m_nextRequestDate;
        if (!m_downConnectsSince) {
            // A console answering server errors before any knock is retried by its views.
            if (!m_downUnanswered)
                continue;
            const bool connects = co_await knock();
            if (!watching())
                co_return;
            if (!connects || !m_downUnanswered || m_downConnectsSince)
                continue;
            m_logger.info(QStringLiteral("Protect console takes connections again system=") + systemText(m_system));
            // It is starting: once, its failures are waited out briefly again, as at an outage's start.
            m_downConnectsSince = m_options.clock->now();
            m_downSince = m_downConnectsSince;
        } else if (cooling || m_requestInFlight) {
            continue;
        }
        m_nextRequestDate.reset();
        m_cooldownError.reset();
        // The read names the cameras it lists, and their views play at once.
        refreshIfNeeded(false);
    }
}

bool UniFiProtectClient::mayLogInNow() const
{
    if (!m_loginAnsweredDate)
        return true;
    const double since = m_options.clock->now().secondsSince(*m_loginAnsweredDate);
    return since < 0 || since >= kLoginSpacing;
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::login(int generation)
{
    if (auto cooling = throwIfCoolingDown(); !cooling)
        co_return cooling;
    if (m_authenticationFailure)
        co_return std::unexpected(UniFiProtectError(*m_authenticationFailure));
    if (m_loginDate && m_options.clock->now().secondsSince(*m_loginDate) < kLoginLifetime)
        co_return Result<void>{};
    if (m_system.username.isEmpty() || m_system.password.isEmpty())
        co_return std::unexpected(UniFiProtectError(
            OrlentisError::authenticationFailed(QStringLiteral("Enter the local Protect username and password, or an API key."))));
    if (!mayLogInNow())
        co_return std::unexpected(UniFiProtectError(m_signInFailure.value_or(OrlentisError::failed(
            m_system.displayEndpoint() + QStringLiteral(" signed Orlentis in moments ago. Orlentis signs in again shortly.")))));
    m_headers.clear();
    m_cookies = std::make_unique<QNetworkCookieJar>();

    // The start page only lends its CSRF token, when its headers carry one: consoles answer it
    // with redirects, errors or megabytes of page, none of which stops the login.
    auto alive = m_alive;
    if (const auto address = url(QStringLiteral("/")); address) {
        Request first{.path = QStringLiteral("/"), .generation = generation,
                      .authentication = UniFiProtectRequestAuthentication::localAccount, .headersOnly = true};
        const Exchange page = co_await perform(*address, first, false);
        if (!*alive || generation != m_generation)
            co_return std::unexpected(UniFiProtectError::cancelled());
        if (page.trustFailure) // nothing goes to a console whose certificate is refused
            co_return std::unexpected(UniFiProtectError(OrlentisError::failed(*page.trustFailure)));
        const Response headers{page.status, {}, page.headers, *address};
        if (const auto token = headers.header("X-Updated-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        else if (const auto token = headers.header("X-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        if (!page.setCookies.isEmpty())
            m_cookies->setCookiesFromUrl(page.setCookies, *address);
    }
    const QJsonObject credentials{{QStringLiteral("username"), m_system.username},
                                  {QStringLiteral("password"), m_system.password}};
    Request post{.path = kLoginPath, .method = "POST", .body = QJsonDocument(credentials).toJson(QJsonDocument::Compact),
                 .generation = generation, .authentication = UniFiProtectRequestAuthentication::localAccount};
    const auto answered = m_loginAnsweredDate;
    const auto answer = co_await send(post);
    if (!answer) {
        if (m_loginAnsweredDate != answered && !answer.error().isCancelled())
            m_signInFailure = answer.error().asOrlentisError();
        co_return std::unexpected(answer.error());
    }
    if (answer->header("Set-Cookie") && !m_cookies->cookiesForUrl(answer->url).isEmpty()) {
        m_loginDate = m_options.clock->now();
        m_signInFailure.reset();
        co_return Result<void>{};
    }
    // Accepted without a session: not a refusal of the credentials, so it is asked again slowly.
    const auto error = OrlentisError::failed(m_system.displayEndpoint()
                                             + QStringLiteral(" accepted the sign-in but sent no session cookie. Orlentis tries "
                                                              "again in a minute."));
    coolDown(kSlowRetry, error);
    m_signInFailure = error;
    co_return std::unexpected(UniFiProtectError(error));
}

} // namespace orlentis
