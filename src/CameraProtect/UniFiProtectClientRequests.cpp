// UniFiProtectClient's requests: one exchange with certificate pinning, CSRF token and cookie upkeep, status handling.
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/UniFiProtectCameraLookup.h"
#include "CameraProtect/UniFiProtectClientInternal.h"
#include "CameraSupport/AppLog.h"
#include "Models/LocalizedFormatting.h"
#include "NimbraTransport/ReplyReadBuffer.h"
#include "WebSocketModule/WebSocketChannel.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <cmath>
#include <memory>
#include <utility>

namespace orlentis {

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
        abortUnlessEnded(r);
        r->deleteLater();
    });
    // Else an endless answer grows in Qt's buffer long before the byte count below can abort it.
    nimbra::capReplyReadBuffer(raw);
    Exchange exchange;
    const qsizetype limit = request.maximumBytes;
    const QString host = m_system.host;
    const auto port = m_system.port;
    auto pins = m_options.pins;
    auto holder = m_serverCertificate;
    const bool headersOnly = request.headersOnly;
    if (headersOnly) {
        // The status and headers are all we want: the reply ends once they are in.
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&exchange, raw] {
            const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || exchange.hasResponse)
                return;
            exchange.hasResponse = true;
            exchange.status = status.toInt();
            exchange.headers = raw->rawHeaderPairs();
            exchange.setCookies = raw->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
            // An error answer Qt ends itself, reporting its status as the reply's error: aborted
            // as well, it would be reported twice. Its page is skipped below instead.
            if (exchange.status < 400)
                QMetaObject::invokeMethod(raw, [raw] { abortUnlessEnded(raw); }, Qt::QueuedConnection);
        });
    }
    auto skipped = std::make_shared<qsizetype>(0);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&exchange, raw, limit, headersOnly, skipped] {
        if (exchange.oversized)
            return;
        if (headersOnly) {
            *skipped += raw->skip(raw->bytesAvailable());
            if (*skipped > limit)
                abortUnlessEnded(raw);
            return;
        }
        exchange.body += raw->read(limit + 1 - exchange.body.size());
        if (exchange.body.size() > limit) {
            exchange.oversized = true;
            abortUnlessEnded(raw);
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
        abortUnlessEnded(raw);
    });
    deadline.start(m_options.totalTimeout);
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();
    if (headersOnly) {
        exchange.hasResponse = exchange.hasResponse && !exchange.timedOut;
        exchange.networkError = exchange.timedOut ? int(QNetworkReply::TimeoutError) : int(raw->error());
        exchange.errorText = raw->errorString();
        co_return exchange;
    }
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
    const bool apiKey = request.authentication == UniFiProtectRequestAuthentication::automatic && m_system.usesAPIKey();
    for (;;) {
        if (auto ok = checks(); !ok)
            co_return std::unexpected(ok.error());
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
        // A console that is failing is asked one request at a time, whatever the number of views that
        // retry together: the others wait for its answer, and the cooldown a failure starts answers
        // them without a request of their own. A request holds no mark while it waits (here, or
        // between a limited answer and its retry), so it never waits for itself.
        while (m_downSince && m_requestInFlight) {
            // Each request signals its end once: a signal that fired twice before its waiters ran
            // would resume them twice.
            const auto running = m_requestInFlight;
            co_await qCoro(running.get(), &UniFiProtectWorkSignal::finished);
            if (!*alive)
                co_return cancelled();
            if (auto ok = checks(); !ok)
                co_return std::unexpected(ok.error());
        }
        const auto mine = std::make_shared<UniFiProtectWorkSignal>();
        m_requestInFlight = mine;
        const QUrl target = *address;
        std::optional<std::chrono::milliseconds> retryIn;
        auto answered = co_await answer(request, target, apiKey, retryIn);
        if (*alive && m_requestInFlight == mine)
            m_requestInFlight.reset();
        // The waiters resume from the event loop, once this answer has set any cooldown.
        Q_EMIT mine->finished();
        if (!retryIn || !*alive)
            co_return answered;
        // A short rate limit of an API-key request: asked again once it has passed, as a new request.
        co_await QCoro::sleepFor(*retryIn);
        if (!*alive)
            co_return cancelled();
        request.rateLimitRetries += 1;
    }
}

QCoro::Task<UniFiProtectClient::Result<UniFiProtectClient::Response>> UniFiProtectClient::answer(
    Request request, QUrl address, bool apiKey, std::optional<std::chrono::milliseconds>& retryIn)
{
    auto alive = m_alive;
    const auto cancelled = [] { return std::unexpected(UniFiProtectError::cancelled()); };
    const Exchange exchange = co_await perform(address, request, apiKey);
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
        // A login nobody answered says nothing about the credentials (a console restarting or
        // switched off): it is retried like any request, never latched.
        const auto error = OrlentisError::failed(reachabilityText(exchange.networkError, exchange.errorText));
        coolDownWhileDown(error, false);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (exchange.status < 500) {
        // Back after failing: the event connection, waiting out its backoff, comes back with the pictures.
        m_downConnectsSince.reset();
        if (std::exchange(m_downSince, std::nullopt) && m_eventHub)
            m_eventHub->retryNow();
        // A login the console itself answered, accepted or not, counts toward the spacing; a
        // gateway's or a starting console's server error never reached an account policy.
        if (request.path == kLoginPath)
            m_loginAnsweredDate = m_options.clock->now();
    }

    Response response{exchange.status, exchange.body, exchange.headers, address};
    if (!apiKey) {
        // Consoles rotate the token in the updated header; either one replaces ours.
        if (const auto token = response.header("X-Updated-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        else if (const auto token = response.header("X-CSRF-Token"))
            m_headers.insert("X-CSRF-Token", token->toLatin1());
        if (!exchange.setCookies.isEmpty())
            m_cookies->setCookiesFromUrl(exchange.setCookies, address);
    }

    const int status = exchange.status;
    if (status == 401 || status == 403 || status == 429) {
        m_logger.warning(QStringLiteral("Protect request rejected status=") + QString::number(status) + QStringLiteral(" method=")
                         + method + QStringLiteral(" path=") + request.path + QStringLiteral(" authentication=")
                         + (apiKey ? QStringLiteral("apiKey") : QStringLiteral("localAccount")) + QStringLiteral(" latch=")
                         + (request.latchUnauthorized ? QStringLiteral("true") : QStringLiteral("false"))
                         + QStringLiteral(" system=") + system);
    }
    if ((status == 401 || status == 403) && !request.latchRefusals)
        co_return std::unexpected(UniFiProtectError(OrlentisError::networkRequestFailed(status, QStringLiteral("Protect refused the request."))));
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
                                 "then choose Retry on the camera or Refresh in the library. Automatic login retries are "
                                 "stopped.")
                : QStringLiteral("Protect rejected the local account or its permissions. Check the credentials, wait at least "
                                 "one minute, then choose Retry on the camera or Refresh in the library. Automatic login "
                                 "retries are stopped."));
        latchAuthenticationFailure(error);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status == 429) {
        const double wait = UniFiProtectCameraLookup::retryAfterDelay(response.header("Retry-After"), m_options.clock->now(),
                                                                      apiKey ? 1 : 60);
        if (apiKey && wait <= 5 && request.rateLimitRetries <= 1) {
            retryIn = std::chrono::milliseconds(qint64(std::ceil(wait * 1000)));
            co_return std::unexpected(UniFiProtectError(OrlentisError::failed(rateLimitedText(
                localizedDateTimeText(m_options.clock->now().addingSeconds(wait), DateTimeStyle::time)))));
        }
        m_nextRequestDate = m_options.clock->now().addingSeconds(wait);
        const QString until = localizedDateTimeText(*m_nextRequestDate, DateTimeStyle::time);
        const auto error = OrlentisError::failed(rateLimitedText(until));
        m_cooldownError = error;
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status >= 200 && status <= 299)
        co_return response;
    if (request.path == kLoginPath && status >= 500) {
        // A console still starting answers its login with a server error: try again soon.
        const auto error = OrlentisError::failed(
            QStringLiteral("%1 could not sign Orlentis in yet (HTTP %2): the console may still be starting. Orlentis keeps trying.")
                .arg(m_system.displayEndpoint())
                .arg(status));
        coolDownWhileDown(error, true);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (request.path == kLoginPath) {
        // Only a refusal of the credentials (above) is final: whatever else a login is answered
        // with may pass (a proxy in between, a console mid-update), so it is asked again slowly.
        const auto error = OrlentisError::failed(
            QStringLiteral("%1 answered the sign-in with HTTP %2 instead of a session. Orlentis tries again in a minute.")
                .arg(m_system.displayEndpoint())
                .arg(status));
        coolDown(kSlowRetry, error);
        co_return std::unexpected(UniFiProtectError(error));
    }
    if (status >= 300 && status <= 399) {
        std::optional<QUrl> location;
        if (const auto header = response.header("Location")) {
            const QUrl resolved = address.resolved(QUrl(*header));
            if (resolved.isValid())
                location = resolved;
        }
        m_logger.warning(QStringLiteral("Protect request redirected status=") + QString::number(status) + QStringLiteral(" path=")
                         + request.path + QStringLiteral(" location=")
                         + (location ? AppLog::redactedURL(*location) : QStringLiteral("none")) + QStringLiteral(" system=")
                         + system);
        co_return std::unexpected(UniFiProtectError(OrlentisError::invalidConfiguration(redirectMessage(location))));
    }
    if (status >= 500) {
        const auto error = OrlentisError::failed(
            QStringLiteral("%1 is not serving yet (HTTP %2): the console may be starting or updating. Orlentis keeps trying.")
                .arg(m_system.displayEndpoint())
                .arg(status));
        coolDownWhileDown(error, true);
        co_return std::unexpected(UniFiProtectError(error));
    }
    co_return std::unexpected(
        UniFiProtectError(OrlentisError::networkRequestFailed(status, QStringLiteral("Protect could not complete the request."))));
}

QString UniFiProtectClient::rateLimitedText(const QString& until) const
{
    return QStringLiteral("%1 is limiting requests. Orlentis waits until %2, then tries again.").arg(m_system.displayEndpoint(), until);
}

void UniFiProtectClient::secureWebSocket(WebSocketChannel* socket, const QString& purpose)
{
    const QString host = m_system.host;
    const auto port = m_system.port;
    auto pins = m_options.pins;
    const QString system = systemText(m_system);
    // The socket may outlive the client (an opening event connection holds it).
    QPointer<UniFiProtectClient> self(this);
    socket->handlers().sslErrors = [self, socket, host, port, pins, purpose, system](const QList<QSslError>& errors) {
        const QSslCertificate leaf = socket->peerCertificate();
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
    };
}

} // namespace orlentis
