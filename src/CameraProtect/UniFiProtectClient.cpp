#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectRealtimeParser.h"
#include "CameraProtect/UniFiProtectStreamDocument.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <cmath>

namespace orlentis {

namespace {

const QString kLoginPath = QStringLiteral("/api/auth/login");
const QString kBootstrapPath = QStringLiteral("/proxy/protect/api/bootstrap");
const QString kCamerasPath = QStringLiteral("/proxy/protect/integration/v1/cameras");

// The QNAM must neither send nor store cookies by itself: API-key requests carry none, and
// local-account requests carry ours.
class NoCookies final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QString systemText(const UniFiProtectSystemRecord& system)
{
    return nimbra::uuidText(system.id);
}

OrlentisError notAdopted()
{
    return OrlentisError::invalidConfiguration(
        QStringLiteral("This camera is not adopted by this Protect system. Refresh the camera list."));
}

OrlentisError noEnabledStream()
{
    return OrlentisError::invalidConfiguration(QStringLiteral(
        "No enabled stream is available for this camera. Enable a stream in Protect or in the camera discovery screen."));
}

} // namespace

struct UniFiProtectClient::Load {
    int id = 0;
    int generation = 0;
    bool refetchesStreams = false;
    bool done = false;
    std::optional<Result<UniFiProtectBootstrap>> result;
    std::optional<Result<void>> voidResult;
};

struct UniFiProtectClient::Exchange {
    bool hasResponse = false;
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<QNetworkCookie> setCookies;
    int networkError = 0;
    QString errorText;
    bool oversized = false;
    bool timedOut = false;
    std::optional<QString> trustFailure;
};

std::optional<QString> UniFiProtectClient::Response::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    }
    return std::nullopt;
}

UniFiProtectClient::UniFiProtectClient(UniFiProtectSystemRecord system, Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_pacer(m_options.pacer ? m_options.pacer : &UniFiProtectRequestPacer::shared())
    , m_system(std::move(system))
{
    makeSession();
}

UniFiProtectClient::~UniFiProtectClient()
{
    *m_alive = false;
    if (m_websocket) {
        m_websocket->disconnect(this);
        m_websocket->close(QWebSocketProtocol::CloseCodeGoingAway);
        m_websocket->deleteLater();
        m_websocket = nullptr;
    }
}

void UniFiProtectClient::makeSession()
{
    m_session = std::make_unique<QNetworkAccessManager>();
    m_session->setCookieJar(new NoCookies);
    m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_session->setAutoDeleteReplies(false);
    m_cookies = std::make_unique<QNetworkCookieJar>();
}

void UniFiProtectClient::update(const UniFiProtectSystemRecord& system)
{
    const UniFiProtectSystemRecord old = m_system;
    m_system = system;
    if (old.hasSameConnection(system) && old.host == system.host && old.port == system.port)
        return;
    stopRealtimeUpdates(QStringLiteral("connection settings changed"));
    ++m_generation;
    m_serverCertificate->clear();
    m_headers.clear();
    m_loginDate.reset();
    m_authenticationFailure.reset();
    if (old.host.compare(system.host, Qt::CaseInsensitive) != 0 || old.port != system.port) {
        m_nextRequestDate.reset();
        m_cooldownError.reset();
    }
    m_cachedBootstrap.reset();
    m_bootstrapDate.reset();
    m_restoredListDate.reset();
    m_streamDates.clear();
    m_expiredCameraIDs.clear();
    m_restored = false;
    m_load.reset();
    m_enablingStreams.clear();
    m_isRefreshing = false;
    m_streamProgress.reset();
    m_refreshError.reset();
    makeSession();
    // The hub drops its sockets and, with subscribers, opens new ones with the new settings.
    if (m_eventHub)
        m_eventHub->restart();
    publishListState(true);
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

UniFiProtectClient::Result<QUrl> UniFiProtectClient::url(const QString& path) const
{
    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(m_system.host, QUrl::StrictMode);
    if (m_system.port < 1 || m_system.port > 65535 || !base.isValid() || base.host().isEmpty())
        return std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(QStringLiteral("Invalid Protect address."))));
    base.setPort(int(m_system.port));
    base.setPath(path, QUrl::StrictMode);
    if (!base.isValid())
        return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    return base;
}

QString UniFiProtectClient::redirectMessage(const std::optional<QUrl>& location) const
{
    const QString endpoint = m_system.displayEndpoint();
    const QString generic = endpoint
                            + QStringLiteral(" redirected Orlentis instead of answering as Protect. Enter the local "
                                             "address of the console that runs Protect.");
    if (!location || location->host().isEmpty())
        return generic;
    if (location->host().compare(m_system.host, Qt::CaseInsensitive) != 0)
        return endpoint + QStringLiteral(" redirected Orlentis to ") + location->host()
               + QStringLiteral(". Enter the local IP address of the console that runs Protect, not a UniFi website.");
    const int port = location->port(443);
    if (location->scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 && port != m_system.port)
        return QStringLiteral("Protect answers on port %1 at %2, not %3. Change the port to %1.")
            .arg(port)
            .arg(m_system.host)
            .arg(m_system.port);
    return generic;
}

QString UniFiProtectClient::reachabilityText(int networkError, const QString& errorText) const
{
    const QString endpoint = m_system.displayEndpoint();
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return endpoint
               + QStringLiteral(" did not answer. Check the address, and that this device is on the same network as the console.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Orlentis could not find ") + m_system.host + QStringLiteral(". Check the address.");
    case QNetworkReply::ConnectionRefusedError:
        return endpoint
               + QStringLiteral(" refused the connection. Protect normally answers on port 443 of the console that runs it.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Orlentis could not make a secure connection to ") + endpoint
               + QStringLiteral(". Protect normally answers over HTTPS on port 443 of the console that runs it.");
    default:
        return QStringLiteral("Orlentis could not reach ") + endpoint + QStringLiteral(": ") + errorText;
    }
}

UniFiProtectError UniFiProtectClient::decodeFailure(const QByteArray& body, const QString& path, const QString& reason) const
{
    m_logger.error(QStringLiteral("Protect response could not be read path=") + path + QStringLiteral(" bytes=")
                   + QString::number(body.size()) + QStringLiteral(" system=") + systemText(m_system)
                   + QStringLiteral(": ") + reason);
    for (const char byte : body) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r')
            continue;
        if (byte == '{' || byte == '[')
            return OrlentisError::failed(QStringLiteral("Protect sent camera details Orlentis could not read."));
        break;
    }
    return OrlentisError::invalidConfiguration(
        m_system.displayEndpoint()
        + QStringLiteral(" answered, but not as UniFi Protect. Enter the local address of the console that runs Protect, with port 443."));
}

std::optional<QByteArray> UniFiProtectClient::serverCertificate() const
{
    if (auto seen = m_serverCertificate->read())
        return seen;
    if (m_options.pins)
        return m_options.pins->certificate(m_system.host, m_system.port);
    return std::nullopt;
}

QCoro::Task<UniFiProtectClient::Exchange> UniFiProtectClient::perform(QUrl url, Request request, bool apiKey)
{
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(m_options.idleTimeout.count()));
    networkRequest.setRawHeader("Accept", "application/json");
    if (request.body)
        networkRequest.setRawHeader("Content-Type", "application/json");
    if (apiKey) {
        networkRequest.setRawHeader("X-API-KEY", m_system.apiKey->toUtf8());
    } else {
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            networkRequest.setRawHeader(it.key(), it.value());
        const auto cookies = m_cookies->cookiesForUrl(url);
        if (!cookies.isEmpty()) {
            QByteArrayList parts;
            for (const auto& cookie : cookies)
                parts.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
            networkRequest.setRawHeader("Cookie", parts.join("; "));
        }
    }

    QNetworkReply* raw = m_session->sendCustomRequest(networkRequest, request.method, request.body.value_or(QByteArray()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) {
        r->disconnect();
        r->abort();
        r->deleteLater();
    });
    Exchange exchange;
    const qsizetype limit = request.maximumBytes;
    const QString host = m_system.host;
    const auto port = m_system.port;
    auto pins = m_options.pins;
    auto holder = m_serverCertificate;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&exchange, raw, limit] {
        if (exchange.oversized)
            return;
        exchange.body += raw->read(limit + 1 - exchange.body.size());
        if (exchange.body.size() > limit) {
            exchange.oversized = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::encrypted, raw, [raw, holder] {
        const QSslCertificate leaf = raw->sslConfiguration().peerCertificate();
        if (!leaf.isNull())
            holder->record(leaf.toDer());
    });
    // Runs during the handshake, before any request byte is sent: an unknown leaf is pinned on
    // first use, a pinned one must match.
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [&exchange, raw, host, port, pins, this](const QList<QSslError>& errors) {
        const QSslCertificate leaf = raw->sslConfiguration().peerCertificate();
        if (!pins || leaf.isNull()) {
            exchange.trustFailure = QStringLiteral("The certificate of %1 is not trusted.").arg(host);
            return;
        }
        switch (pins->evaluate(host, port, leaf)) {
        case UniFiProtectCertificatePins::Verdict::changed:
            exchange.trustFailure = QStringLiteral("The certificate of %1 has changed.").arg(host);
            return;
        case UniFiProtectCertificatePins::Verdict::pinnedNow:
            m_logger.warning(QStringLiteral("Protect trusting certificate on first use host=") + host
                             + QStringLiteral(" sha256=") + UniFiProtectCertificatePins::fingerprint(leaf.toDer()));
            break;
        case UniFiProtectCertificatePins::Verdict::trusted:
            break;
        }
        raw->ignoreSslErrors(errors);
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&exchange, raw] {
        exchange.timedOut = true;
        raw->abort();
    });
    deadline.start(m_options.totalTimeout);
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();
    if (!exchange.oversized && raw->isOpen()) {
        exchange.body += raw->read(limit + 1 - exchange.body.size());
        exchange.oversized = exchange.body.size() > limit;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    exchange.hasResponse = status.isValid() && !exchange.oversized && !exchange.timedOut;
    exchange.status = status.toInt();
    exchange.headers = raw->rawHeaderPairs();
    exchange.setCookies = raw->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    exchange.networkError = exchange.timedOut ? int(QNetworkReply::TimeoutError) : int(raw->error());
    exchange.errorText = raw->errorString();
    co_return exchange;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectClient::Response>> UniFiProtectClient::send(Request request)
{
    auto alive = m_alive;
    const auto cancelled = [] { return std::unexpected(UniFiProtectError::cancelled()); };
    const auto checks = [&]() -> Result<void> {
        if (request.generation != m_generation)
            return std::unexpected(UniFiProtectError::cancelled());
        if (auto cooling = throwIfCoolingDown(); !cooling)
            return cooling;
        if (m_authenticationFailure)
            return std::unexpected(UniFiProtectError(*m_authenticationFailure));
        return {};
    };
    if (auto ok = checks(); !ok)
        co_return std::unexpected(ok.error());
    const bool apiKey = request.authentication == UniFiProtectRequestAuthentication::automatic && m_system.usesAPIKey();
    if (apiKey) {
        // Arguments are named: GCC 12 destroys temporaries of a co_await operand twice.
        const QString key = m_system.displayEndpoint().toLower();
        const bool background = request.priority == UniFiProtectRequestPriority::background;
        const bool passed = co_await m_pacer->waitForSlot(key, background);
        if (!*alive || !passed)
            co_return cancelled();
        if (auto ok = checks(); !ok)
            co_return std::unexpected(ok.error());
    }
    auto address = url(request.path);
    if (!address)
        co_return std::unexpected(address.error());

    const Exchange exchange = co_await perform(*address, request, apiKey);
    if (!*alive || request.generation != m_generation)
        co_return cancelled();
    const QString system = systemText(m_system);
    const QString method = QString::fromLatin1(request.method);

    if (exchange.trustFailure) {
        m_logger.warning(QStringLiteral("Protect request refused certificate method=") + method + QStringLiteral(" path=")
                         + request.path + QStringLiteral(" system=") + system);
        co_return std::unexpected(UniFiProtectError(OrlentisError::failed(*exchange.trustFailure)));
    }
    if (exchange.oversized) {
        m_logger.warning(QStringLiteral("Protect answer too large method=") + method + QStringLiteral(" path=") + request.path
                         + QStringLiteral(" limit=") + QString::number(request.maximumBytes) + QStringLiteral(" system=") + system);
        co_return std::unexpected(UniFiProtectError(OrlentisError::failed(
            QStringLiteral("%1 sent an answer larger than Orlentis reads (%2 MB).")
                .arg(m_system.displayEndpoint())
                .arg(QString::number(double(request.maximumBytes) / (1024 * 1024), 'g', 3)))));
    }
    if (!exchange.hasResponse) {
        m_logger.warning(QStringLiteral("Protect request failed method=") + method + QStringLiteral(" path=") + request.path
                         + QStringLiteral(" endpoint=") + m_system.displayEndpoint() + QStringLiteral(" system=") + system
                         + QStringLiteral(": network error ") + QString::number(exchange.networkError));
        if (request.path == kLoginPath) {
            const auto error = OrlentisError::authenticationFailed(QStringLiteral(
                "Protect login could not be confirmed. Automatic login retries are stopped. Wait one minute, then choose Reload."));
            latchAuthenticationFailure(error);
            co_return std::unexpected(UniFiProtectError(error));
        }
        const auto error = OrlentisError::failed(reachabilityText(exchange.networkError, exchange.errorText));
        m_nextRequestDate = m_options.clock->now().addingSeconds(15);
        m_cooldownError = error;
        co_return std::unexpected(UniFiProtectError(error));
    }

    Response response{exchange.status, exchange.body, exchange.headers, *address};
    if (!apiKey) {
        // Consoles rotate the token in the updated header; either one replaces ours.
        if (const auto token = response.header("X-Updated-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        else if (const auto token = response.header("X-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        if (!exchange.setCookies.isEmpty())
            m_cookies->setCookiesFromUrl(exchange.setCookies, *address);
    }

    const int status = exchange.status;
    if (status == 401 || status == 403 || status == 429) {
        m_logger.warning(QStringLiteral("Protect request rejected status=") + QString::number(status) + QStringLiteral(" method=")
                         + method + QStringLiteral(" path=") + request.path + QStringLiteral(" authentication=")
                         + (apiKey ? QStringLiteral("apiKey") : QStringLiteral("localAccount")) + QStringLiteral(" latch=")
                         + (request.latchUnauthorized ? QStringLiteral("true") : QStringLiteral("false"))
                         + QStringLiteral(" system=") + system);
    }
    if (status == 401 && !request.latchUnauthorized)
        co_return std::unexpected(UniFiProtectError(OrlentisError::authenticationTokenExpired()));
    if (status == 403 && request.forbiddenMessage)
        co_return std::unexpected(UniFiProtectError(PTZError::permissionDenied(*request.forbiddenMessage)));
    if (status == 403 && request.method != "GET" && request.path != kLoginPath)
        co_return std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(QStringLiteral(
            "This Protect account or API key does not have permission to enable streams. Enable RTSP in Protect, or use a "
            "key with camera management permission."))));
    if (status == 401 || status == 403) {
        const auto error = OrlentisError::authenticationFailed(
            m_system.usesAPIKey()
                ? QStringLiteral("Protect rejected the API key or its permissions. Check the key, wait at least one minute, "
                                 "then choose Reload. Automatic login retries are stopped.")
                : QStringLiteral("Protect rejected the local account or its permissions. Check the credentials, wait at least "
                                 "one minute, then choose Reload. Automatic login retries are stopped."));
        latchAuthenticationFailure(error);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status == 429) {
        const double wait = UniFiProtectCameraLookup::retryAfterDelay(response.header("Retry-After"), m_options.clock->now(),
                                                                      apiKey ? 1 : 60);
        if (apiKey && wait <= 5 && request.rateLimitRetries <= 1) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(std::ceil(wait * 1000))));
            if (!*alive)
                co_return cancelled();
            Request again = request;
            again.rateLimitRetries += 1;
            co_return co_await send(again);
        }
        m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
        const QString until = QLocale().toString(m_nextRequestDate->toDateTime().toLocalTime().time(), QLocale::ShortFormat);
        const auto error = OrlentisError::networkRequestFailed(
            429, QStringLiteral("Protect is limiting requests. Orlentis will wait until ") + until
                     + QStringLiteral(" before trying again."));
        m_cooldownError = error;
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status >= 200 && status <= 299)
        co_return response;
    if (request.path == kLoginPath) {
        const auto error = OrlentisError::authenticationFailed(
            QStringLiteral("Protect could not complete login (HTTP %1). Automatic login retries are stopped. Check the local "
                           "account, wait one minute, then choose Reload.")
                .arg(status));
        latchAuthenticationFailure(error);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status >= 300 && status <= 399) {
        std::optional<QUrl> location;
        if (const auto header = response.header("Location")) {
            const QUrl resolved = address->resolved(QUrl(*header));
            if (resolved.isValid())
                location = resolved;
        }
        m_logger.warning(QStringLiteral("Protect request redirected status=") + QString::number(status) + QStringLiteral(" path=")
                         + request.path + QStringLiteral(" location=")
                         + (location ? AppLog::redactedURL(*location) : QStringLiteral("none")) + QStringLiteral(" system=")
                         + system);
        co_return std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(redirectMessage(location))));
    }
    const auto error = OrlentisError::networkRequestFailed(status, QStringLiteral("Protect could not complete the request."));
    if (status >= 500) {
        m_nextRequestDate = m_options.clock->now().addingSeconds(30);
        m_cooldownError = error;
    }
    co_return std::unexpected(UniFiProtectError(error));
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
    m_headers.clear();
    m_cookies = std::make_unique<QNetworkCookieJar>();

    Request first{.path = QStringLiteral("/"), .generation = generation,
                  .authentication = UniFiProtectRequestAuthentication::localAccount};
    const auto page = co_await send(first);
    if (!page)
        co_return std::unexpected(page.error());
    const QJsonObject credentials{{QStringLiteral("username"), m_system.username},
                                  {QStringLiteral("password"), m_system.password}};
    Request post{.path = kLoginPath, .method = "POST", .body = QJsonDocument(credentials).toJson(QJsonDocument::Compact),
                 .generation = generation, .authentication = UniFiProtectRequestAuthentication::localAccount};
    const auto answer = co_await send(post);
    if (!answer)
        co_return std::unexpected(answer.error());
    if (answer->header("Set-Cookie") && !m_cookies->cookiesForUrl(answer->url).isEmpty()) {
        m_loginDate = m_options.clock->now();
        co_return Result<void>{};
    }
    const auto error = OrlentisError::authenticationFailed(
        QStringLiteral("Protect did not return a login session. Check the local account and its permissions."));
    latchAuthenticationFailure(error);
    co_return std::unexpected(UniFiProtectError(error));
}

// ----- Camera list -----

void UniFiProtectClient::waitForRestore()
{
    if (m_restored)
        return;
    m_restored = true;
    if (!m_options.cache || m_cachedBootstrap)
        return;
    const auto entry = m_options.cache->entry(m_system);
    if (!entry)
        return;
    m_cachedBootstrap = entry->bootstrap;
    m_restoredListDate = entry->listDate;
    m_streamDates = entry->streamDates;
    m_logger.info(QStringLiteral("Restored cached Protect cameras system=") + systemText(m_system) + QStringLiteral(" count=")
                  + QString::number(entry->bootstrap.cameras.size()) + QStringLiteral(" age=")
                  + QString::number(qint64(m_options.clock->now().secondsSince(entry->listDate))) + QStringLiteral("s"));
    publishListState(true);
}

bool UniFiProtectClient::hasFreshBootstrap() const
{
    if (!m_cachedBootstrap || !m_bootstrapDate || m_options.clock->now().secondsSince(*m_bootstrapDate) >= kFreshness)
        return false;
    if (m_system.usesAPIKey()) {
        for (const auto& camera : m_cachedBootstrap->cameras) {
            if (!m_streamDates.contains(camera.id))
                return false;
        }
    }
    return true;
}

bool UniFiProtectClient::needsRefresh() const
{
    if (!m_cachedBootstrap || !hasFreshBootstrap())
        return true;
    if (!m_system.usesAPIKey())
        return false;
    const auto now = m_options.clock->now();
    for (const auto& camera : m_cachedBootstrap->cameras) {
        const auto date = m_streamDates.constFind(camera.id);
        if (date == m_streamDates.constEnd() || now.secondsSince(*date) >= kStreamLifetime)
            return true;
    }
    return false;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::bootstrap(bool forceRefresh)
{
    auto alive = m_alive;
    if (auto cooling = throwIfCoolingDown(); !cooling)
        co_return std::unexpected(cooling.error());
    if (m_authenticationFailure)
        co_return std::unexpected(UniFiProtectError(*m_authenticationFailure));
    waitForRestore();
    // Copied explicitly: QCoro moves from a co_returned lvalue of another type than the result.
    if (!forceRefresh && m_cachedBootstrap && hasFreshBootstrap())
        co_return Result<UniFiProtectBootstrap>(*m_cachedBootstrap);
    const int generation = m_generation;
    std::shared_ptr<Load> load = m_load;
    if (load && load->generation == generation && !load->done) {
        if (forceRefresh && !load->refetchesStreams) {
            while (!load->done) {
                co_await qCoro(this, &UniFiProtectClient::workFinished);
                if (!*alive)
                    co_return std::unexpected(UniFiProtectError::cancelled());
            }
            co_return co_await bootstrap(true);
        }
    } else {
        load = std::make_shared<Load>();
        load->id = ++m_nextLoadID;
        load->generation = generation;
        load->refetchesStreams = forceRefresh;
        m_load = load;
        runLoad(load);
    }
    while (!load->done) {
        co_await qCoro(this, &UniFiProtectClient::workFinished);
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
    }
    if (m_generation != generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    const auto result = *load->result;
    if (result)
        updateRealtime();
    co_return result;
}

QCoro::Task<> UniFiProtectClient::runLoad(std::shared_ptr<Load> load)
{
    auto alive = m_alive;
    const int generation = load->generation;
    m_isRefreshing = true;
    publishListState(true);
    auto result = co_await requestBootstrap(generation, load->refetchesStreams);
    if (!*alive)
        co_return;
    if (result) {
        m_refreshError.reset();
        scheduleCacheSave();
        m_logger.info(QStringLiteral("Loaded Protect cameras system=") + systemText(m_system) + QStringLiteral(" count=")
                      + QString::number(result->cameras.size()) + QStringLiteral(" apiKey=")
                      + (m_system.usesAPIKey() ? QStringLiteral("true") : QStringLiteral("false")));
    } else if (generation == m_generation) {
        recordRefreshFailure(result.error());
        scheduleCacheSave();
    }
    if (generation == m_generation) {
        m_isRefreshing = false;
        m_streamProgress.reset();
        publishListState(true);
    }
    load->result = std::move(result);
    load->done = true;
    if (m_load == load)
        m_load.reset();
    // Wakes every caller waiting on a load; each checks its own.
    Q_EMIT workFinished();
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::requestBootstrap(int generation,
                                                                                                   bool refetchStreams)
{
    auto alive = m_alive;
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (m_system.usesAPIKey())
        co_return co_await loadIntegrationCameras(generation, refetchStreams);
    const bool loginDue = !m_loginDate || m_options.clock->now().secondsSince(*m_loginDate) >= kLoginLifetime;
    const auto signedIn = co_await login(generation);
    if (!signedIn)
        co_return std::unexpected(signedIn.error());
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    Request request{.path = kBootstrapPath, .generation = generation, .latchUnauthorized = loginDue,
                    .maximumBytes = kMaximumBootstrapBytes};
    auto answer = co_await send(request);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer && answer.error().is(OrlentisError::Case::authenticationTokenExpired)) {
        m_loginDate.reset();
        const auto signedIn = co_await login(generation);
        if (!signedIn)
            co_return std::unexpected(signedIn.error());
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
        request.latchUnauthorized = true;
        answer = co_await send(request);
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
    }
    if (!answer)
        co_return std::unexpected(answer.error());
    auto decoded = UniFiProtectBootstrap::decode(answer->body);
    if (!decoded)
        co_return std::unexpected(decodeFailure(answer->body, kBootstrapPath, decoded.error().message()));
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    m_cachedBootstrap = *decoded;
    m_bootstrapDate = m_options.clock->now();
    m_restoredListDate.reset();
    m_expiredCameraIDs.clear();
    co_return *decoded;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectBootstrap>> UniFiProtectClient::loadIntegrationCameras(int generation,
                                                                                                         bool refetchStreams)
{
    auto alive = m_alive;
    const Request listRequest{.path = kCamerasPath, .generation = generation, .maximumBytes = kMaximumListBytes};
    const auto answer = co_await send(listRequest);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer)
        co_return std::unexpected(answer.error());
    const auto document = nimbra::json::parse(answer->body);
    auto listed = document ? UniFiProtectCameraConfig::listFromJson(*document)
                           : nimbra::json::Decoded<QList<UniFiProtectCameraConfig>>(std::unexpected(document.error()));
    if (!listed)
        co_return std::unexpected(decodeFailure(answer->body, kCamerasPath, listed.error().message()));
    if (generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    QHash<QString, UniFiProtectCameraConfig> cached;
    if (m_cachedBootstrap) {
        for (const auto& camera : m_cachedBootstrap->cameras)
            cached.insert(camera.id, camera);
    }
    QSet<QString> ids;
    for (auto& camera : *listed) {
        camera.isAdopted = true;
        if (const auto previous = cached.constFind(camera.id); previous != cached.constEnd()) {
            camera.channels = previous->channels;
            camera.streamIssue = previous->streamIssue;
        }
        ids.insert(camera.id);
    }
    const auto start = m_options.clock->now();
    m_streamDates = UniFiProtectCameraLookup::pruneStreamDates(m_streamDates, ids);
    UniFiProtectBootstrap assembled;
    assembled.cameras = *listed;
    m_cachedBootstrap = assembled;
    m_bootstrapDate = start;
    m_restoredListDate.reset();

    QList<UniFiProtectCameraConfig> due;
    for (const auto& camera : std::as_const(*listed)) {
        const auto date = m_streamDates.constFind(camera.id);
        if (refetchStreams || m_streamDates.isEmpty() || date == m_streamDates.constEnd()
            || start.secondsSince(*date) >= kStreamLifetime)
            due.append(camera);
    }
    UniFiProtectCameraLookup::sortByDisplayName(due);
    m_streamProgress = due.isEmpty() ? std::nullopt
                                     : std::optional(UniFiProtectStreamProgress{0, std::int64_t(due.size())});
    publishListState(true);
    std::int64_t completed = 0;
    for (const auto& camera : due) {
        if (generation != m_generation)
            co_return std::unexpected(UniFiProtectError::cancelled());
        const auto date = m_streamDates.constFind(camera.id);
        if (date != m_streamDates.constEnd() && *date > start)
            continue;
        const auto fetched = co_await fetchStreams(camera.id, generation, UniFiProtectRequestPriority::background);
        if (!*alive || generation != m_generation)
            co_return std::unexpected(UniFiProtectError::cancelled());
        if (!fetched)
            co_return std::unexpected(fetched.error());
        m_streamDates.insert(camera.id, m_options.clock->now());
        m_expiredCameraIDs.remove(camera.id);
        if (m_cachedBootstrap) {
            for (auto& stored : m_cachedBootstrap->cameras) {
                if (stored.id == camera.id) {
                    stored.channels = fetched->first;
                    stored.streamIssue = fetched->second;
                    break;
                }
            }
        }
        m_streamProgress = UniFiProtectStreamProgress{++completed, std::int64_t(due.size())};
        publishListState(false);
    }
    co_return Result<UniFiProtectBootstrap>(m_cachedBootstrap ? *m_cachedBootstrap : assembled);
}

QCoro::Task<UniFiProtectClient::Result<std::pair<QList<UniFiProtectCameraChannelConfig>, std::optional<QString>>>>
UniFiProtectClient::fetchStreams(QString cameraID, int generation, UniFiProtectRequestPriority priority)
{
    using Fetched = std::pair<QList<UniFiProtectCameraChannelConfig>, std::optional<QString>>;
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = kCamerasPath + u'/' + *segment + QStringLiteral("/rtsps-stream");
    const Request streamRequest{.path = path, .generation = generation, .priority = priority};
    const auto answer = co_await send(streamRequest);
    const auto missing = [](const UniFiProtectError& error) {
        const auto* shared = error.orlentisError();
        return shared && shared->errorCase() == OrlentisError::Case::networkRequestFailed
               && (shared->statusCode() == 400 || shared->statusCode() == 404);
    };
    if (!answer) {
        if (missing(answer.error()))
            co_return Fetched{{}, QStringLiteral("Protect did not provide streams for this camera.")};
        co_return std::unexpected(answer.error());
    }
    auto channels = UniFiProtectStreamDocument::streamChannels(answer->body);
    if (!channels) {
        if (channels.error().errorCase() == OrlentisError::Case::failed)
            co_return std::unexpected(decodeFailure(answer->body, kCamerasPath + QStringLiteral("/<id>/rtsps-stream"),
                                                    QStringLiteral("not a JSON object")));
        co_return std::unexpected(UniFiProtectError(channels.error()));
    }
    co_return Fetched{*channels, std::nullopt};
}

void UniFiProtectClient::refreshIfNeeded(bool force)
{
    waitForRestore();
    if (!force && !needsRefresh())
        return;
    [](UniFiProtectClient* client, bool force, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        const auto result = co_await client->bootstrap(force);
        if (*alive && !result)
            client->recordRefreshFailure(result.error());
    }(this, force, m_alive);
}

void UniFiProtectClient::recordRefreshFailure(const UniFiProtectError& error)
{
    if (error.isCancelled())
        return;
    const QString text = error.sentence();
    if (m_refreshError != text)
        m_logger.warning(QStringLiteral("Protect camera refresh failed system=") + systemText(m_system) + QStringLiteral(" host=")
                         + m_system.displayEndpoint() + QStringLiteral(": ") + AppLog::describe(error.asOrlentisError()));
    m_refreshError = text;
    publishListState(true);
}

QCoro::Task<UniFiProtectClient::Result<QList<UniFiProtectCameraCandidate>>> UniFiProtectClient::cameraCandidates(bool forceRefresh)
{
    const auto loaded = co_await bootstrap(forceRefresh);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    const auto system = refinedSystemRecord(*loaded);
    QList<UniFiProtectCameraCandidate> candidates;
    for (const auto& camera : loaded->cameras)
        candidates.append(UniFiProtectCameraCandidate::make(system, camera));
    UniFiProtectCameraLookup::sortByDisplayName(candidates);
    co_return candidates;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectSystemRecord>> UniFiProtectClient::currentSystemRecord()
{
    const auto loaded = co_await bootstrap(false);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    co_return refinedSystemRecord(*loaded);
}

UniFiProtectSystemRecord UniFiProtectClient::refinedSystemRecord(const UniFiProtectBootstrap& bootstrap) const
{
    UniFiProtectSystemRecord record = m_system;
    const UniFiProtectSystemIdentity learned = bootstrap.nvr.identity();
    const UniFiProtectSystemIdentity merged = m_system.identity.value_or(UniFiProtectSystemIdentity{}).merged(learned);
    record.identity = merged.isEmpty() ? std::nullopt : std::optional(merged);
    return record;
}

UniFiProtectCameraListState UniFiProtectClient::currentListState() const
{
    UniFiProtectCameraListState state;
    state.system = m_cachedBootstrap ? refinedSystemRecord(*m_cachedBootstrap) : m_system;
    if (m_cachedBootstrap) {
        QList<UniFiProtectCameraCandidate> candidates;
        for (const auto& camera : m_cachedBootstrap->cameras)
            candidates.append(UniFiProtectCameraCandidate::make(state.system, camera));
        UniFiProtectCameraLookup::sortByDisplayName(candidates);
        state.cameras = candidates;
        if (m_system.usesAPIKey()) {
            for (const auto& camera : m_cachedBootstrap->cameras) {
                if (!m_streamDates.contains(camera.id))
                    state.camerasAwaitingStreams.insert(camera.id);
            }
        }
    }
    state.updatedAt = m_bootstrapDate ? m_bootstrapDate : m_restoredListDate;
    state.isRefreshing = m_isRefreshing;
    state.streamProgress = m_streamProgress;
    state.error = m_refreshError;
    return state;
}

void UniFiProtectClient::publishListState(bool force)
{
    if (m_listObservers == 0)
        return;
    const auto now = nimbra::MonotonicClock::system()->now();
    if (!force && m_lastPublish && now - *m_lastPublish < std::chrono::milliseconds(500))
        return;
    m_lastPublish = now;
    Q_EMIT listStateChanged(currentListState());
}

void UniFiProtectClient::scheduleCacheSave()
{
    if (!m_options.cache || !m_cachedBootstrap)
        return;
    const auto listDate = m_bootstrapDate ? m_bootstrapDate : m_restoredListDate;
    if (!listDate)
        return;
    UniFiProtectCameraCache::Entry entry;
    entry.connection = UniFiProtectCameraCache::connectionFingerprint(m_system);
    entry.listDate = *listDate;
    entry.streamDates = m_streamDates;
    entry.bootstrap = *m_cachedBootstrap;
    // Small files: written in call order on this thread, so the newest list always wins.
    m_options.cache->save(entry, m_system.id);
}

void UniFiProtectClient::addListObserver()
{
    ++m_listObservers;
    waitForRestore();
    Q_EMIT listStateChanged(currentListState());
    updateRealtime();
}

void UniFiProtectClient::removeListObserver()
{
    if (m_listObservers > 0)
        --m_listObservers;
    updateRealtime();
}

// ----- Stream addresses -----

bool UniFiProtectClient::hasUsableCachedStreams(const QString& cameraID) const
{
    if (m_expiredCameraIDs.contains(cameraID))
        return false;
    if (!m_system.usesAPIKey())
        return true;
    return m_streamDates.contains(cameraID);
}

UniFiProtectCameraCandidate UniFiProtectClient::candidateFor(const UniFiProtectCameraConfig& camera) const
{
    return UniFiProtectCameraCandidate::make(m_cachedBootstrap ? refinedSystemRecord(*m_cachedBootstrap) : m_system, camera);
}

std::optional<UniFiProtectCameraCandidate> UniFiProtectClient::cachedCameraCandidate(const UniFiProtectCameraReference& reference)
{
    waitForRestore();
    if (!m_cachedBootstrap)
        return std::nullopt;
    const auto camera = UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap);
    if (!camera || !hasUsableCachedStreams(camera->id))
        return std::nullopt;
    refreshIfNeeded(false);
    return candidateFor(*camera);
}

QCoro::Task<UniFiProtectClient::Result<std::optional<UniFiProtectCameraCandidate>>>
UniFiProtectClient::cameraCandidate(UniFiProtectCameraReference reference, bool refresh)
{
    using Found = std::optional<UniFiProtectCameraCandidate>;
    waitForRestore();
    const auto cached = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    if (!refresh && cached && hasUsableCachedStreams(cached->id)) {
        refreshIfNeeded(false);
        co_return Found(candidateFor(*cached));
    }
    if (m_system.usesAPIKey()) {
        const QString id = cached ? cached->id : reference.cameraID;
        const auto fetched = co_await fetchCamera(id);
        if (!fetched) {
            if (refresh)
                co_return std::unexpected(fetched.error());
            const bool usable = cached && std::any_of(cached->channels.begin(), cached->channels.end(),
                                                      [](const auto& channel) { return channel.isUsableRTSPStream(); });
            if (usable)
                co_return Found(candidateFor(*cached));
            co_return std::unexpected(fetched.error());
        }
        if (*fetched) {
            refreshIfNeeded(false);
            co_return Found(candidateFor(**fetched));
        }
        const auto loaded = co_await bootstrap(refresh);
        if (!loaded)
            co_return std::unexpected(loaded.error());
        const auto camera = UniFiProtectCameraLookup::camera(reference, *loaded);
        co_return camera ? Found(candidateFor(*camera)) : Found();
    }
    const bool force = refresh || (cached && m_expiredCameraIDs.contains(cached->id));
    const auto loaded = co_await bootstrap(force);
    if (!loaded)
        co_return std::unexpected(loaded.error());
    const auto camera = UniFiProtectCameraLookup::camera(reference, *loaded);
    co_return camera ? Found(candidateFor(*camera)) : Found();
}

QCoro::Task<UniFiProtectClient::Result<std::optional<UniFiProtectCameraConfig>>> UniFiProtectClient::fetchCamera(QString id)
{
    auto alive = m_alive;
    const int generation = m_generation;
    const auto segment = UniFiProtectStreamDocument::pathSegment(id);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = kCamerasPath + u'/' + *segment;
    const Request cameraRequest{.path = path, .generation = generation, .maximumBytes = kMaximumListBytes};
    const auto answer = co_await send(cameraRequest);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer) {
        const auto* shared = answer.error().orlentisError();
        if (shared && shared->errorCase() == OrlentisError::Case::networkRequestFailed
            && (shared->statusCode() == 400 || shared->statusCode() == 404))
            co_return std::optional<UniFiProtectCameraConfig>();
        co_return std::unexpected(answer.error());
    }
    const auto object = nimbra::json::parseObject(answer->body);
    auto camera = object ? UniFiProtectCameraConfig::fromJson(*object)
                         : nimbra::json::Decoded<UniFiProtectCameraConfig>(std::unexpected(object.error()));
    if (!camera)
        co_return std::unexpected(decodeFailure(answer->body, kCamerasPath + QStringLiteral("/<id>"), camera.error().message()));
    camera->isAdopted = true;
    const auto streams = co_await fetchStreams(camera->id, generation, UniFiProtectRequestPriority::foreground);
    if (!*alive || generation != m_generation)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!streams)
        co_return std::unexpected(streams.error());
    m_streamDates.insert(camera->id, m_options.clock->now());
    m_expiredCameraIDs.remove(camera->id);
    camera->channels = streams->first;
    camera->streamIssue = streams->second;
    if (m_cachedBootstrap) {
        bool replaced = false;
        for (auto& stored : m_cachedBootstrap->cameras) {
            if (stored.id == camera->id) {
                stored = *camera;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_cachedBootstrap->cameras.append(*camera);
    }
    publishListState(true);
    scheduleCacheSave();
    co_return std::optional(*camera);
}

void UniFiProtectClient::expireStreams(const UniFiProtectCameraReference& reference)
{
    const auto camera = m_cachedBootstrap ? UniFiProtectCameraLookup::camera(reference, *m_cachedBootstrap) : std::nullopt;
    m_expiredCameraIDs.insert(camera ? camera->id : reference.cameraID);
}

QCoro::Task<UniFiProtectClient::Result<QUrl>> UniFiProtectClient::streamURL(UniFiProtectCameraReference reference, bool useSRTP)
{
    auto found = co_await cameraCandidate(reference, false);
    if (!found)
        co_return std::unexpected(found.error());
    const auto needsAnotherLook = [&](const std::optional<UniFiProtectCameraCandidate>& candidate) {
        if (!candidate)
            return false;
        const auto channel = UniFiProtectCameraLookup::channel(reference, candidate->camera);
        return candidate->camera.isAdopted == false || candidate->camera.isConnected == false || !channel
               || !channel->isUsableRTSPStream();
    };
    if (!hasFreshBootstrap() && needsAnotherLook(*found)) {
        found = co_await cameraCandidate(reference, true);
        if (!found)
            co_return std::unexpected(found.error());
    }
    const auto& candidate = *found;
    if (!candidate || candidate->camera.isAdopted == false)
        co_return std::unexpected(UniFiProtectError(notAdopted()));
    const auto& camera = candidate->camera;
    if (camera.isConnected == false) {
        const QString name = camera.name.value_or(QStringLiteral("this camera"));
        const QString state = camera.state ? QString(*camera.state).replace(u'_', u' ').toLower() : QStringLiteral("disconnected");
        co_return std::unexpected(UniFiProtectError(OrlentisError::streamingConnectionFailed(
            QStringLiteral("UniFi Protect reports ") + name + QStringLiteral(" is ") + state
            + QStringLiteral(". Playback will resume when it reconnects."))));
    }
    const auto channel = UniFiProtectCameraLookup::channel(reference, camera);
    if (!channel || !channel->isUsableRTSPStream())
        co_return std::unexpected(UniFiProtectError(noEnabledStream()));
    if (channel->streamURL) {
        auto playable = UniFiProtectStreamDocument::playbackURL(*channel->streamURL, useSRTP);
        if (!playable)
            co_return std::unexpected(UniFiProtectError(playable.error()));
        co_return *playable;
    }
    const auto& ports = m_cachedBootstrap ? std::optional(m_cachedBootstrap->nvr.ports) : std::nullopt;
    std::optional<std::int64_t> port;
    QString scheme;
    if (ports && ports->rtsps) {
        port = ports->rtsps;
        scheme = QStringLiteral("rtsps");
    } else if (ports && ports->rtsp) {
        port = ports->rtsp;
        scheme = QStringLiteral("rtsp");
    }
    if (!port || *port < 1 || *port > 65535)
        co_return std::unexpected(UniFiProtectError(
            OrlentisError::invalidConfiguration(QStringLiteral("Protect did not report a usable streaming endpoint."))));
    const auto alias = UniFiProtectStreamDocument::pathSegment(channel->rtspAlias.value_or(QString()));
    if (!alias)
        co_return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    QUrl address;
    address.setScheme(scheme);
    address.setHost(m_system.host);
    address.setPort(int(*port));
    address.setPath(u'/' + *alias, QUrl::StrictMode);
    if (!address.isValid())
        co_return std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse()));
    auto playable = UniFiProtectStreamDocument::playbackURL(address.toString(QUrl::FullyEncoded), useSRTP);
    if (!playable)
        co_return std::unexpected(UniFiProtectError(playable.error()));
    co_return *playable;
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectStreamEndpoint>> UniFiProtectClient::streamEndpoint(
    UniFiProtectCameraReference reference, bool useSRTP)
{
    const auto address = co_await streamURL(reference, useSRTP);
    if (!address)
        co_return std::unexpected(address.error());
    co_return UniFiProtectStreamEndpoint{*address, serverCertificate()};
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::enableStream(QString cameraID)
{
    auto alive = m_alive;
    if (const auto running = m_enablingStreams.value(cameraID)) {
        while (!running->done) {
            co_await qCoro(this, &UniFiProtectClient::workFinished);
            if (!*alive)
                co_return std::unexpected(UniFiProtectError::cancelled());
        }
        co_return Result<void>(*running->voidResult);
    }
    const int generation = m_generation;
    auto task = std::make_shared<Load>();
    task->generation = generation;
    m_enablingStreams.insert(cameraID, task);
    const auto finish = [&](Result<void> result) {
        task->voidResult = result;
        task->done = true;
        if (generation == m_generation && m_enablingStreams.value(cameraID) == task)
            m_enablingStreams.remove(cameraID);
        Q_EMIT workFinished();
        return result;
    };

    const auto loaded = co_await bootstrap(false);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!loaded)
        co_return finish(std::unexpected(loaded.error()));
    const auto camera = std::find_if(loaded->cameras.begin(), loaded->cameras.end(),
                                     [&](const auto& camera) { return camera.id == cameraID; });
    if (camera == loaded->cameras.end() || camera->isAdopted == false)
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(
            QStringLiteral("Adopt this camera in Protect before enabling its stream.")))));
    if (std::any_of(camera->channels.begin(), camera->channels.end(), [](const auto& c) { return c.isUsableRTSPStream(); }))
        co_return finish({});
    if (!m_system.usesAPIKey())
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(QStringLiteral(
            "Enable RTSP in Protect for this camera, or configure a Protect API key to enable a stream here.")))));
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return finish(std::unexpected(UniFiProtectError(segment.error())));
    const Request create{.path = kCamerasPath + u'/' + *segment + QStringLiteral("/rtsps-stream"),
                         .method = "POST",
                         .body = QByteArray(R"({"qualities":["high"]})"),
                         .generation = generation};
    const auto answer = co_await send(create);
    if (!*alive)
        co_return std::unexpected(UniFiProtectError::cancelled());
    if (!answer)
        co_return finish(std::unexpected(answer.error()));
    const auto channels = UniFiProtectStreamDocument::streamChannels(answer->body);
    if (!channels)
        co_return finish(std::unexpected(UniFiProtectError(channels.error())));
    if (channels->isEmpty())
        co_return finish(std::unexpected(UniFiProtectError(OrlentisError::networkInvalidResponse())));
    if (generation != m_generation)
        co_return finish(std::unexpected(UniFiProtectError::cancelled()));
    UniFiProtectBootstrap stored = m_cachedBootstrap ? *m_cachedBootstrap : *loaded;
    for (auto& entry : stored.cameras) {
        if (entry.id == cameraID) {
            entry.channels = *channels;
            entry.streamIssue.reset();
            break;
        }
    }
    m_cachedBootstrap = stored;
    const auto now = m_options.clock->now();
    m_bootstrapDate = now;
    m_streamDates.insert(cameraID, now);
    m_expiredCameraIDs.remove(cameraID);
    publishListState(true);
    scheduleCacheSave();
    co_return finish({});
}

// ----- PTZ -----

namespace {

const QString kPTZCameraForbidden = QStringLiteral(
    "Protect refused this system's local account access to the camera, so Orlentis cannot pan, tilt or zoom it. Give the "
    "account access to Protect with PTZ Control under Admins & Users, or use an account that has it.");
const QString kPTZForbidden = QStringLiteral(
    "This Protect account does not have PTZ Control permission. Grant it in Protect under Admins & Users, or use an account "
    "that has it.");

std::optional<PTZPreset> presetFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto slot = nimbra::json::requiredInt(object, u"slot");
    const auto name = nimbra::json::optionalString(object, u"name");
    if (!slot || !name)
        return std::nullopt;
    const QString trimmed = name->value_or(QString()).trimmed();
    return PTZPreset{QString::number(*slot),
                     trimmed.isEmpty() ? QStringLiteral("Preset ") + QString::number(*slot + 1) : trimmed};
}

} // namespace

QByteArray UniFiProtectClient::moveBody(PTZVector velocity)
{
    const auto scaled = [](double value) { return qint64(std::round(value * 750)); };
    const QJsonObject payload{{QStringLiteral("x"), scaled(velocity.pan)},
                              {QStringLiteral("y"), scaled(velocity.tilt)},
                              {QStringLiteral("z"), scaled(velocity.zoom)}};
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("continuous")}, {QStringLiteral("payload"), payload}})
        .toJson(QJsonDocument::Compact);
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectClient::Response>> UniFiProtectClient::ptzRequest(QString path, QByteArray method,
                                                                                 std::optional<QByteArray> body,
                                                                                 QString forbiddenMessage)
{
    auto alive = m_alive;
    const int generation = m_generation;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto signedIn = co_await login(generation);
        if (!signedIn)
            co_return std::unexpected(signedIn.error());
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
        const Request ptz{.path = path, .method = method, .body = body, .generation = generation,
                          .latchUnauthorized = false,
                          .authentication = UniFiProtectRequestAuthentication::localAccount,
                          .forbiddenMessage = forbiddenMessage};
        const auto answer = co_await send(ptz);
        if (!*alive)
            co_return std::unexpected(UniFiProtectError::cancelled());
        if (answer)
            co_return *answer;
        if (!answer.error().is(OrlentisError::Case::authenticationTokenExpired))
            co_return std::unexpected(answer.error());
        m_loginDate.reset();
    }
    co_return std::unexpected(UniFiProtectError(OrlentisError::authenticationFailed(
        QStringLiteral("Protect did not accept the local account's session for PTZ. Check the username and password."))));
}

QCoro::Task<UniFiProtectClient::Result<PTZCapabilities>> UniFiProtectClient::ptzCapabilities(QString cameraID)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment;
    const auto answer = co_await ptzRequest(path, "GET", std::nullopt, kPTZCameraForbidden);
    if (!answer) {
        const auto* ptz = answer.error().ptzError();
        if (!ptz || ptz->errorCase() != PTZError::Case::permissionDenied)
            co_return std::unexpected(answer.error());
        const auto loaded = co_await bootstrap(false);
        if (!loaded)
            co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
        for (const auto& camera : loaded->cameras) {
            if (camera.id == cameraID) {
                if (camera.appearsToBePTZ())
                    co_return std::unexpected(UniFiProtectError(PTZError::permissionDenied(kPTZCameraForbidden)));
                break;
            }
        }
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    }
    const auto object = nimbra::json::parseObject(answer->body);
    if (!object)
        co_return std::unexpected(
            decodeFailure(answer->body, QStringLiteral("/proxy/protect/api/cameras/<id>"), object.error().message()));
    const auto flags = nimbra::json::optionalObject(*object, u"featureFlags");
    const auto isPtz = flags && *flags ? nimbra::json::optionalBool(**flags, u"isPtz")
                                       : nimbra::json::Decoded<std::optional<bool>>(std::nullopt);
    if (!isPtz || *isPtz != true)
        co_return std::unexpected(UniFiProtectError(PTZError::unsupported()));
    co_return PTZCapabilities{true, true, true, true, true};
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzMove(QString cameraID, PTZVector velocity)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/move");
    const QByteArray move = moveBody(velocity);
    const auto body = co_await ptzRequest(path, "POST", move, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

QCoro::Task<UniFiProtectClient::Result<QList<PTZPreset>>> UniFiProtectClient::ptzPresets(QString cameraID)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset");
    const auto answer = co_await ptzRequest(path, "GET", std::nullopt, kPTZForbidden);
    if (!answer)
        co_return std::unexpected(answer.error());
    const QByteArray* body = &answer->body;
    const QJsonDocument document = QJsonDocument::fromJson(*body);
    if (!document.isArray())
        co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("not a JSON array")));
    QList<PTZPreset> presets;
    for (const auto& element : document.array()) {
        const auto preset = presetFrom(element);
        if (!preset)
            co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("a preset without a slot")));
        presets.append(*preset);
    }
    co_return presets;
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzGoToPreset(QString cameraID, QString slot)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    const auto slotSegment = UniFiProtectStreamDocument::pathSegment(slot);
    if (!segment || !slotSegment)
        co_return std::unexpected(UniFiProtectError(segment ? slotSegment.error() : segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/goto/") + *slotSegment;
    const auto body = co_await ptzRequest(path, "POST", std::nullopt, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

QCoro::Task<UniFiProtectClient::Result<PTZPreset>> UniFiProtectClient::ptzSavePreset(QString cameraID, QString name)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    if (!segment)
        co_return std::unexpected(UniFiProtectError(segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset");
    const QByteArray request = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(QJsonDocument::Compact);
    const auto answer = co_await ptzRequest(path, "POST", request, kPTZForbidden);
    if (!answer)
        co_return std::unexpected(answer.error());
    const QByteArray* body = &answer->body;
    const auto preset = presetFrom(QJsonDocument::fromJson(*body).object());
    if (!preset)
        co_return std::unexpected(decodeFailure(*body, path, QStringLiteral("a preset without a slot")));
    co_return *preset;
}

QCoro::Task<UniFiProtectClient::Result<void>> UniFiProtectClient::ptzRemovePreset(QString cameraID, QString slot)
{
    const auto segment = UniFiProtectStreamDocument::pathSegment(cameraID);
    const auto slotSegment = UniFiProtectStreamDocument::pathSegment(slot);
    if (!segment || !slotSegment)
        co_return std::unexpected(UniFiProtectError(segment ? slotSegment.error() : segment.error()));
    const QString path = QStringLiteral("/proxy/protect/api/cameras/") + *segment + QStringLiteral("/ptz/preset/") + *slotSegment;
    const auto body = co_await ptzRequest(path, "DELETE", std::nullopt, kPTZForbidden);
    if (!body)
        co_return std::unexpected(body.error());
    co_return Result<void>{};
}

// ----- Realtime updates -----

void UniFiProtectClient::updateRealtime()
{
    const bool wanted = m_listObservers > 0 && !m_system.usesAPIKey() && m_bootstrapDate && m_cachedBootstrap
                        && m_cachedBootstrap->lastUpdateId && !m_authenticationFailure;
    if (wanted && !m_websocket)
        startRealtimeUpdates();
    else if (!wanted && m_websocket && m_listObservers == 0)
        stopRealtimeUpdates(QStringLiteral("no observers"));
}

QCoro::Task<std::optional<QString>> UniFiProtectClient::refusedUpgradeRetryAfter(QString path, int generation)
{
    auto alive = m_alive;
    const auto address = url(path);
    if (!address)
        co_return std::nullopt;
    Request request;
    request.path = path;
    request.generation = generation;
    const Exchange exchange = co_await perform(*address, request, m_system.usesAPIKey());
    if (!*alive || !exchange.hasResponse || exchange.status != 429)
        co_return std::nullopt;
    for (const auto& [name, value] : exchange.headers) {
        if (name.compare("Retry-After", Qt::CaseInsensitive) == 0)
            co_return QString::fromLatin1(value);
    }
    co_return std::nullopt;
}

void UniFiProtectClient::secureWebSocket(QWebSocket* socket, const QString& purpose)
{
    const QString host = m_system.host;
    const auto port = m_system.port;
    auto pins = m_options.pins;
    const QString system = systemText(m_system);
    // The socket may outlive the client (an opening event connection holds it).
    QPointer<UniFiProtectClient> self(this);
    connect(socket, &QWebSocket::sslErrors, socket, [self, socket, host, port, pins, purpose, system](const QList<QSslError>& errors) {
        const QSslCertificate leaf = socket->sslConfiguration().peerCertificate();
        const auto verdict = pins && !leaf.isNull() ? std::optional(pins->evaluate(host, port, leaf)) : std::nullopt;
        if (!verdict || *verdict == UniFiProtectCertificatePins::Verdict::changed) {
            if (self)
                self->m_logger.warning(QStringLiteral("UniFi Protect ") + purpose + QStringLiteral(" refused the certificate system=") + system);
            // The handshake fails next; its owner words the failure with this sentence.
            socket->setProperty(kTrustFailureProperty,
                                verdict ? QStringLiteral("The certificate of %1 has changed.").arg(host)
                                        : QStringLiteral("The certificate of %1 is not trusted.").arg(host));
            return;
        }
        socket->ignoreSslErrors(errors);
    });
}

void UniFiProtectClient::startRealtimeUpdates()
{
    auto address = url(QStringLiteral("/proxy/protect/ws/updates"));
    if (!address)
        return;
    address->setScheme(QStringLiteral("wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lastUpdateId"), *m_cachedBootstrap->lastUpdateId);
    address->setQuery(query);
    QNetworkRequest request(*address);
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    const auto cookies = m_cookies->cookiesForUrl(url(QStringLiteral("/")).value_or(QUrl()));
    if (!cookies.isEmpty()) {
        QByteArrayList parts;
        for (const auto& cookie : cookies)
            parts.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        request.setRawHeader("Cookie", parts.join("; "));
    }
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingFrameSize(kMaximumWebSocketBytes);
    socket->setMaxAllowedIncomingMessageSize(kMaximumWebSocketBytes);
    m_websocket = socket;
    const int generation = m_generation;
    secureWebSocket(socket, QStringLiteral("realtime updates"));
    auto* handshake = new QTimer(socket);
    handshake->setSingleShot(true);
    connect(handshake, &QTimer::timeout, socket, [socket] { socket->abort(); });
    handshake->start(kHandshakeTimeout);
    connect(socket, &QWebSocket::connected, handshake, &QTimer::stop);
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& message) {
        if (socket == m_websocket)
            handleRealtimeMessage(message);
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket != m_websocket || text != QStringLiteral("Not authorized"))
            return;
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates not authorized system=") + systemText(m_system));
        m_loginDate.reset();
        stopRealtimeUpdates(QStringLiteral("not authorized"));
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket, generation] {
        if (socket != m_websocket || generation != m_generation)
            return;
        const QString reason = socket->errorString();
        m_logger.warning(QStringLiteral("UniFi Protect realtime updates ended system=") + systemText(m_system)
                         + QStringLiteral(": ") + reason);
        // Qt reports a refused upgrade only in its error text ("...status code: 401 (...)").
        static const QRegularExpression statusPattern(QStringLiteral("status code: (\\d{3})"));
        const auto match = statusPattern.match(reason);
        const int status = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (status == 401 || status == 403) {
            latchAuthenticationFailure(OrlentisError::authenticationFailed(QStringLiteral(
                "Protect rejected the local account or its permissions. Check the credentials, wait at least one minute, "
                "then choose Reload. Automatic login retries are stopped.")));
        } else if (status == 429) {
            const double wait = UniFiProtectCameraLookup::retryAfterDelay(std::nullopt, m_options.clock->now(), 60);
            m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
            m_cooldownError = OrlentisError::networkRequestFailed(
                429, QStringLiteral("Protect is limiting requests. Orlentis will wait until ")
                         + QLocale().toString(m_nextRequestDate->toDateTime().toLocalTime().time(), QLocale::ShortFormat)
                         + QStringLiteral(" before trying again."));
        }
        m_websocket = nullptr;
        socket->deleteLater();
        Q_EMIT realtimeStateChanged();
    });
    m_logger.info(QStringLiteral("Started UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" url=")
                  + AppLog::redactedURL(*address));
    socket->open(request);
    Q_EMIT realtimeStateChanged();
}

void UniFiProtectClient::stopRealtimeUpdates(const QString& reason)
{
    m_logger.info(QStringLiteral("Stopping UniFi Protect realtime updates system=") + systemText(m_system) + QStringLiteral(" reason=")
                  + reason);
    if (!m_websocket)
        return;
    QWebSocket* socket = m_websocket;
    m_websocket = nullptr;
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->deleteLater();
    Q_EMIT realtimeStateChanged();
}

void UniFiProtectClient::handleRealtimeMessage(const QByteArray& message)
{
    const auto action = UniFiProtectRealtimeParser::configurationAction(message);
    if (!action)
        return;
    m_logger.info(QStringLiteral("UniFi Protect realtime configuration change detected system=") + systemText(m_system)
                  + QStringLiteral(" action=") + *action);
    if (*action != QStringLiteral("update")) {
        // Added or removed cameras change the list at once.
        m_lastUpdateReload = nimbra::MonotonicClock::system()->now();
        Q_EMIT realtimeReloadStarted();
        refreshIfNeeded(true);
        return;
    }
    // Consoles send camera updates all the time (health, statistics, motion); a list reload for
    // each would be a storm, so they coalesce into one unforced reload per interval.
    const auto now = nimbra::MonotonicClock::system()->now();
    const auto interval = std::chrono::duration_cast<nimbra::MonotonicClock::Duration>(m_options.updateReloadInterval);
    if (!m_lastUpdateReload || now - *m_lastUpdateReload >= interval) {
        m_lastUpdateReload = now;
        reloadForRealtime();
        return;
    }
    if (m_updateReloadScheduled)
        return;
    m_updateReloadScheduled = true;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*m_lastUpdateReload + interval - now);
    QTimer::singleShot(wait, this, [this] {
        m_updateReloadScheduled = false;
        if (!m_websocket)
            return;
        m_lastUpdateReload = nimbra::MonotonicClock::system()->now();
        reloadForRealtime();
    });
}

void UniFiProtectClient::reloadForRealtime()
{
    Q_EMIT realtimeReloadStarted();
    refreshIfNeeded(true);
}

} // namespace orlentis
