#include "NimbraTransport/QtNetworkTransport.h"

#include "NimbraTransport/ReplyReadBuffer.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace nimbra {

namespace {

std::chrono::milliseconds secondsToMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(seconds * 1000.0)));
}

// Connection, TLS and proxy failures: the reply never carried a whole answer. Content, protocol
// and server errors (201 and up) are Qt's names for HTTP statuses and come with an answer.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
           || error == QNetworkReply::ProtocolFailure;
}

} // namespace

QtNetworkTransport::QtNetworkTransport(std::optional<QSslConfiguration> sslConfiguration, qint64 maximumAnswerBytes)
    : m_sslConfiguration(std::move(sslConfiguration))
    , m_maximumAnswerBytes(maximumAnswerBytes)
{
}

std::chrono::milliseconds QtNetworkTransport::resourceTimeout(double requestTimeout, bool uploading,
                                                              std::optional<qint64> uploadBytes)
{
    if (!uploading)
        return secondsToMilliseconds(requestTimeout);
    if (!uploadBytes || *uploadBytes < 0)
        return secondsToMilliseconds(kMinimumUploadSeconds);
    const double seconds = static_cast<double>(*uploadBytes) / static_cast<double>(kUploadBytesPerSecond);
    return secondsToMilliseconds(std::max(kMinimumUploadSeconds, seconds));
}

QCoro::Task<std::expected<TransportResponse, TransportFailure>> QtNetworkTransport::send(
    NimbraRequest request, std::shared_ptr<QIODevice> upload, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return std::unexpected(TransportFailure(TransportFailure::Kind::cancelled));

    // The manager is deleted later: this coroutine resumes inside the reply's finished signal. A
    // request still unanswered when the application ends goes with the application object, whose
    // end joins the manager's network thread before the process destroys the statics it uses.
    QCoreApplication* application = QCoreApplication::instance();
    const bool onApplicationThread = application && QThread::currentThread() == application->thread();
    QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager(onApplicationThread ? application : nullptr);
    const auto dropManager = qScopeGuard([manager] {
        if (manager)
            manager->deleteLater();
    });
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Our own timers below: Qt reports its transfer time-out as a plain cancel.
    networkRequest.setTransferTimeout(0);
    if (m_sslConfiguration)
        networkRequest.setSslConfiguration(*m_sslConfiguration);
    // Qt drops a field whose value is a null array; an empty value ("If-None-Match: ") is sent.
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value.isNull() ? QByteArray("") : value);

    const QByteArray verb = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toLatin1();
    QNetworkReply* reply = nullptr;
    std::optional<qint64> uploadBytes;
    if (upload) {
        uploadBytes = upload->isSequential() ? std::nullopt : std::optional<qint64>(upload->size() - upload->pos());
        reply = manager->sendCustomRequest(networkRequest, verb, upload.get());
    } else if (!request.body.isEmpty()) {
        reply = manager->sendCustomRequest(networkRequest, verb, request.body);
    } else {
        reply = manager->sendCustomRequest(networkRequest, verb, static_cast<QIODevice*>(nullptr));
    }

    capReplyReadBuffer(reply);

    enum class Abort { none, cancelled, timedOut, tooLarge };
    auto abortReason = std::make_shared<Abort>(Abort::none);
    QPointer<QNetworkReply> guardedReply(reply);
    const auto abortFor = [abortReason, guardedReply](Abort reason) {
        if (!guardedReply || guardedReply->isFinished() || *abortReason != Abort::none)
            return;
        *abortReason = reason;
        guardedReply->abort();
    };

    // The context of every connection that reaches into this frame: its end disconnects them.
    QObject frame;
    QByteArray body;
    const qint64 maximumAnswerBytes = m_maximumAnswerBytes;
    QObject::connect(reply, &QNetworkReply::readyRead, &frame, [reply, &body, abortFor, maximumAnswerBytes] {
        if (body.size() > maximumAnswerBytes)
            return;
        body += reply->read(maximumAnswerBytes + 1 - body.size());
        if (body.size() > maximumAnswerBytes)
            abortFor(Abort::tooLarge);
    });

    const auto idleTimeout = secondsToMilliseconds(request.timeoutInterval);
    QTimer idleTimer;
    idleTimer.setSingleShot(true);
    QObject::connect(&idleTimer, &QTimer::timeout, &frame, [abortFor] { abortFor(Abort::timedOut); });
    QTimer wholeTimer;
    wholeTimer.setSingleShot(true);
    QObject::connect(&wholeTimer, &QTimer::timeout, &frame, [abortFor] { abortFor(Abort::timedOut); });
    if (idleTimeout.count() > 0) {
        idleTimer.start(idleTimeout);
        const auto restartIdle = [&idleTimer, idleTimeout] { idleTimer.start(idleTimeout); };
        QObject::connect(reply, &QNetworkReply::downloadProgress, &idleTimer, restartIdle);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &idleTimer, restartIdle);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &idleTimer, restartIdle);
    }
    const auto wholeTimeout = request.resourceTimeoutInterval && !upload
                                  ? secondsToMilliseconds(*request.resourceTimeoutInterval)
                                  : resourceTimeout(request.timeoutInterval, upload != nullptr, uploadBytes);
    if (wholeTimeout.count() > 0)
        wholeTimer.start(wholeTimeout);

    const int cancelHandler = cancel.onCancel([reply = guardedReply, abortFor] {
        if (reply)
            QMetaObject::invokeMethod(reply, [abortFor] { abortFor(Abort::cancelled); });
    });

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    cancel.removeHandler(cancelHandler);
    idleTimer.stop();
    wholeTimer.stop();

    switch (*abortReason) {
    case Abort::cancelled: co_return std::unexpected(TransportFailure(TransportFailure::Kind::cancelled));
    case Abort::timedOut: co_return std::unexpected(TransportFailure(TransportFailure::Kind::timedOut));
    case Abort::tooLarge: co_return std::unexpected(TransportFailure(TransportFailure::Kind::answerTooLarge));
    case Abort::none: break;
    }
    if (body.size() <= maximumAnswerBytes)
        body += reply->read(maximumAnswerBytes + 1 - body.size());
    if (body.size() > maximumAnswerBytes)
        co_return std::unexpected(TransportFailure(TransportFailure::Kind::answerTooLarge));

    const QNetworkReply::NetworkError error = reply->error();
    if (isConnectionFailure(error) || error == QNetworkReply::OperationCanceledError)
        co_return std::unexpected(TransportFailure(TransportFailure::Kind::network,
                                                   QStringLiteral("QNetworkReply.NetworkError=")
                                                       + QString::number(int(error))));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::unexpected(TransportFailure(TransportFailure::Kind::badServerResponse,
                                                   QStringLiteral("QNetworkReply.NetworkError=")
                                                       + QString::number(int(error))));

    // Later fields replace earlier ones under the same lower-cased name.
    TransportResponse response{.status = status.toLongLong(), .headers = {}, .body = std::move(body)};
    for (const auto& [name, value] : reply->rawHeaderPairs())
        response.headers.insert_or_assign(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
    co_return response;
}

} // namespace nimbra
