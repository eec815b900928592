#include "OrlentisManaged/ManagedSnapshotDownload.h"

#include "CameraPersistence/ManagedHttpHeaders.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UnicodeText.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>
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

using Transport = ManagedSnapshotFailure::Transport;

QString firstOf(const QStringList& values) { return values.isEmpty() ? QString() : values.first(); }

// A certificate's texts are the server's: on one line, short, and a few names at most.
QString certificateText(const QString& text)
{
    return nimbra::truncatedToGraphemes(nimbra::NimbraLogger::escaped(text), 80);
}

ManagedSnapshotFailure::Certificate describe(const QSslCertificate& certificate, bool forAnotherName)
{
    ManagedSnapshotFailure::Certificate described;
    const auto alternatives = certificate.subjectAlternativeNames();
    QStringList names;
    for (const QString& name : alternatives.values(QSsl::DnsEntry) + alternatives.values(QSsl::IpAddressEntry)) {
        if (names.size() == 5) {
            names.append(QStringLiteral("\u2026"));
            break;
        }
        names.append(certificateText(name));
    }
    described.subject = certificateText(firstOf(certificate.subjectInfo(QSslCertificate::CommonName)));
    if (described.subject.isEmpty())
        described.subject = firstOf(names);
    if (names.isEmpty() && !described.subject.isEmpty())
        names = {described.subject};
    described.names = names;
    described.issuer = certificateText(firstOf(certificate.issuerInfo(QSslCertificate::CommonName)));
    described.sha256 = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    described.notBefore = certificate.effectiveDate().toUTC();
    described.notAfter = certificate.expiryDate().toUTC();
    described.selfSigned = certificate.isSelfSigned();
    described.forAnotherName = forAnotherName;
    return described;
}

// The refusal a person can act on first: trust before the name, the name before the dates.
ManagedSnapshotFailure certificateFailure(const QList<QSslError>& errors)
{
    bool untrusted = false, otherName = false, dates = false;
    QSslCertificate certificate;
    for (const QSslError& error : errors) {
        if (certificate.isNull() && !error.certificate().isNull())
            certificate = error.certificate();
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::InvalidCaCertificate: untrusted = true; break;
        case QSslError::HostNameMismatch: otherName = true; break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid: dates = true; break;
        default: break;
        }
    }
    const Transport reason = untrusted   ? Transport::untrustedCertificate
                             : otherName ? Transport::certificateName
                             : dates     ? Transport::certificateDates
                                         : Transport::certificateRefused;
    std::optional<ManagedSnapshotFailure::Certificate> described;
    if (!certificate.isNull())
        described = describe(certificate, otherName);
    return ManagedSnapshotFailure::transport(reason, std::move(described));
}

Transport transportReason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError: return Transport::hostNotFound;
    case QNetworkReply::ConnectionRefusedError: return Transport::refused;
    case QNetworkReply::RemoteHostClosedError: return Transport::closed;
    case QNetworkReply::TimeoutError: return Transport::noAnswer;
    case QNetworkReply::SslHandshakeFailedError: return Transport::certificateRefused;
    default: return Transport::unreachable;
    }
}

QString transportCode(Transport reason)
{
    switch (reason) {
    case Transport::unreachable: return QStringLiteral("unreachable");
    case Transport::hostNotFound: return QStringLiteral("host-not-found");
    case Transport::refused: return QStringLiteral("connection-refused");
    case Transport::noAnswer: return QStringLiteral("no-answer");
    case Transport::closed: return QStringLiteral("closed");
    case Transport::tooSlow: return QStringLiteral("too-slow");
    case Transport::untrustedCertificate: return QStringLiteral("untrusted-certificate");
    case Transport::certificateName: return QStringLiteral("certificate-for-another-name");
    case Transport::certificateDates: return QStringLiteral("certificate-dates");
    case Transport::certificateRefused: return QStringLiteral("certificate-refused");
    }
    return QStringLiteral("unreachable");
}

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

QString ManagedSnapshotFailure::logText() const
{
    QString text = resultCode();
    if (kind == Kind::status)
        text += QStringLiteral(" status=%1").arg(statusCode);
    if (kind == Kind::transport)
        text += QStringLiteral(" reason=") + transportCode(transportReason);
    if (certificate)
        text += QStringLiteral(" certificateSHA256=") + certificate->sha256;
    return text;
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
    // Nor is a refused certificate ever ignored: its errors are kept only to say what was refused.
    QList<QSslError> certificateErrors;
    QObject::connect(reply, &QNetworkReply::sslErrors, &frame,
                     [&](const QList<QSslError>& errors) { certificateErrors += errors; });
    bool answered = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &frame, [&] { answered = true; });

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &frame, [&] {
        stop(ManagedSnapshotFailure::transport(answered ? Transport::tooSlow : Transport::noAnswer));
    });
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &frame, [&] {
        stop(ManagedSnapshotFailure::transport(answered ? Transport::tooSlow : Transport::noAnswer));
    });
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
    if (!certificateErrors.isEmpty())
        co_return std::unexpected(certificateFailure(certificateErrors));
    if (connectionFailure || !statusAttribute.isValid())
        co_return std::unexpected(ManagedSnapshotFailure::transport(transportReason(error)));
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
