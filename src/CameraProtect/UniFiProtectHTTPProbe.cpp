#include "CameraProtect/UniFiProtectHTTPProbe.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace orlentis {

const QStringList& UniFiProtectHTTPProbe::probePaths()
{
    static const QStringList paths{QStringLiteral("/"), QStringLiteral("/status"), QStringLiteral("/proxy/protect/api/bootstrap"),
                                   QStringLiteral("/proxy/protect/integration/v1/meta/info")};
    return paths;
}

UniFiProtectHTTPProbe::UniFiProtectHTTPProbe(std::chrono::milliseconds requestTimeout, QObject* parent)
    : QObject(parent), m_requestTimeout(requestTimeout), m_session(std::make_unique<QNetworkAccessManager>())
{
    m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_session->setAutoDeleteReplies(false);
    m_session->setCookieJar(nullptr);
}

UniFiProtectHTTPProbe::~UniFiProtectHTTPProbe()
{
    *m_alive = false;
}

void UniFiProtectHTTPProbe::cancel()
{
    m_cancelled = true;
}

QCoro::Task<std::optional<UniFiProtectHTTPObservation>> UniFiProtectHTTPProbe::fetch(UniFiProtectProbeTarget target, QString path)
{
    const QUrl url(target.scheme + QStringLiteral("://") + target.host + u':' + QString::number(target.port) + path,
                   QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Accept", "application/json,text/html,*/*");
    request.setRawHeader("Range", "bytes=0-65535");
    request.setTransferTimeout(int(m_requestTimeout.count()));
    if (url.scheme() == u"https") {
        // Nothing secret is sent and nothing is recorded: any certificate will do here.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(tls);
    }
    auto alive = m_alive;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_session->get(request), [](QNetworkReply* r) {
        r->disconnect();
        r->abort();
        r->deleteLater();
    });
    QNetworkReply* raw = reply.get();
    // Servers may ignore Range: read at most 64 KiB, then stop the transfer.
    raw->setReadBufferSize(UniFiProtectHTTPFingerprint::kMaximumBodyBytes);
    auto body = std::make_shared<QByteArray>();
    auto complete = std::make_shared<bool>(false);
    auto timedOut = std::make_shared<bool>(false);
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    total.start(m_requestTimeout);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, body, complete] {
        if (*complete)
            return;
        *body += raw->read(UniFiProtectHTTPFingerprint::kMaximumBodyBytes - body->size());
        if (body->size() >= UniFiProtectHTTPFingerprint::kMaximumBodyBytes) {
            // Enough to score: the rest of an endless body is never read.
            *complete = true;
            raw->abort();
        }
    });
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    if (!*alive)
        co_return std::nullopt;
    total.stop();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Every answered status counts; no answer, or one that ran out of time, does not.
    if (!status.isValid() || (*timedOut && !*complete))
        co_return std::nullopt;
    if (!*complete)
        *body += raw->read(UniFiProtectHTTPFingerprint::kMaximumBodyBytes - body->size());
    UniFiProtectHTTPObservation observation;
    observation.url = raw->url().isEmpty() ? url : raw->url();
    observation.statusCode = status.toInt();
    observation.headers = raw->rawHeaderPairs();
    observation.data = *body;
    co_return observation;
}

QCoro::Task<std::optional<DiscoveredUniFiProtectSystem>> UniFiProtectHTTPProbe::probe(UniFiProtectProbeTarget target)
{
    auto alive = m_alive;
    UniFiProtectHTTPFingerprint fingerprint(target);
    for (const QString& path : probePaths()) {
        if (m_cancelled)
            co_return std::nullopt;
        const auto observation = co_await fetch(target, path);
        if (!*alive)
            co_return std::nullopt;
        if (!observation)
            continue;
        fingerprint.update(*observation, path);
        if (fingerprint.isConclusive())
            break;
    }
    if (m_cancelled || !fingerprint.isIdentified())
        co_return std::nullopt;
    const DiscoveredUniFiProtectSystem system = fingerprint.discoveredSystem();
    m_logger.info(QStringLiteral("Identified UniFi Protect candidate endpoint=") + system.displayEndpoint()
                  + QStringLiteral(" source=") + target.source + QStringLiteral(" score=") + QString::number(fingerprint.score));
    co_return system;
}

} // namespace orlentis
