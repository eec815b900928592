#include "OrlentisManaged/ManagedSnapshotDownload.h"

#include "CameraPersistence/ManagedHttpHeaders.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace orlentis {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isRedirectStatus(int status) { return status >= 300 && status <= 399; }

} // namespace

QString ManagedSnapshotFailure::resultCode() const
{
    switch (kind) {
    case Kind::status: return statusCode == 429 ? QStringLiteral("rate-limited") : QStringLiteral("http-status");
    case Kind::redirect: return QStringLiteral("redirect");
    case Kind::tooLarge: return QStringLiteral("too-large");
    case Kind::transport: return QStringLiteral("transport");
    }
    return QStringLiteral("transport");
}

std::optional<qint64> ManagedSnapshotDownload::contentLength(const QByteArray& header)
{
    return ManagedHttpHeaders::contentLength(header);
}

std::optional<double> ManagedSnapshotDownload::retryAfter(const std::optional<QByteArray>& header, const QDateTime& now)
{
    return ManagedHttpHeaders::retryAfter(header, now);
}

QCoro::Task<ManagedSnapshotDownload::Outcome> ManagedSnapshotDownload::fetch(QUrl url, Options options)
{
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        co_return std::unexpected(ManagedSnapshotFailure::transport());

    // Deleted later: this coroutine resumes inside the reply's finished signal.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Our own limits below; Qt's transfer time-out reads as a plain cancel.
    request.setTransferTimeout(0);
    // Our cap bounds the decoded bytes; Qt's own ratio check would end a large compressed
    // document as a transport failure instead.
    request.setDecompressedSafetyCheckThreshold(-1);
    if (options.tls)
        request.setSslConfiguration(*options.tls);

    QNetworkReply* reply = manager->get(request);
    QPointer<QNetworkReply> guarded(reply);

    // The failure is recorded before the abort, so the abort's own error never replaces it.
    std::optional<ManagedSnapshotFailure> failure;
    const auto stop = [&failure, guarded](std::optional<ManagedSnapshotFailure> reason) {
        if (!failure)
            failure = reason.value_or(ManagedSnapshotFailure::transport());
        if (guarded && !guarded->isFinished())
            guarded->abort();
    };

    QObject frame; // the connections below reach into this frame; its end disconnects them
    QByteArray buffer;
    const qint64 cap = options.maximumBytes;

    QObject::connect(reply, &QNetworkReply::metaDataChanged, &frame, [&, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        if (isRedirectStatus(status.toInt())) {
            stop(ManagedSnapshotFailure::redirect());
            return;
        }
        const auto length = contentLength(reply->rawHeader("Content-Length"));
        if (reply->hasRawHeader("Content-Length") && length && *length > cap)
            stop(ManagedSnapshotFailure::tooLarge());
    });
    QObject::connect(reply, &QNetworkReply::redirected, &frame, [&](const QUrl&) {
        stop(ManagedSnapshotFailure::redirect());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &frame, [&, reply] {
        buffer += reply->readAll();
        if (buffer.size() > cap)
            stop(ManagedSnapshotFailure::tooLarge());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &frame, [&](qint64 received, qint64) {
        if (received > cap)
            stop(ManagedSnapshotFailure::tooLarge());
    });
    // No handler supplies credentials: an authentication request ends with the server's status.

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &frame, [&] { stop(ManagedSnapshotFailure::transport()); });
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &frame, [&] { stop(ManagedSnapshotFailure::transport()); });
    idle.start(options.idleTimeout);
    whole.start(options.wholeTimeout);
    const auto restartIdle = [&idle, &options] { idle.start(options.idleTimeout); };
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, restartIdle);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, restartIdle);

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    idle.stop();
    whole.stop();

    if (failure)
        co_return std::unexpected(*failure);
    buffer += reply->readAll();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports 4xx and 5xx answers as content, protocol or server errors; those carry a status.
    const bool connectionFailure = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
                                   || error == QNetworkReply::ProtocolFailure;
    if (connectionFailure || !statusAttribute.isValid())
        co_return std::unexpected(ManagedSnapshotFailure::transport());
    const int status = statusAttribute.toInt();
    if (isRedirectStatus(status))
        co_return std::unexpected(ManagedSnapshotFailure::redirect());
    const std::optional<QByteArray> header =
        reply->hasRawHeader("Retry-After") ? std::optional<QByteArray>(reply->rawHeader("Retry-After")) : std::nullopt;
    const auto delay = retryAfter(header);
    if (status != 200)
        co_return std::unexpected(ManagedSnapshotFailure::status(status, delay));
    if (buffer.size() > cap)
        co_return std::unexpected(ManagedSnapshotFailure::tooLarge());
    co_return ManagedSnapshotBody{std::move(buffer), delay};
}

} // namespace orlentis
