#pragma once

#include "CameraPersistence/ManagedHttpHeaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <expected>
#include <optional>

namespace orlentis {

// A downloaded configuration document with the server's Retry-After, if it sent a usable one.
struct ManagedSnapshotBody {
    QByteArray data;
    std::optional<double> retryAfter;
    bool operator==(const ManagedSnapshotBody&) const = default;
};

// Why a download brought no document.
struct ManagedSnapshotFailure {
    enum class Kind { status, redirect, tooLarge, transport };
    // Why no usable answer came, so the display can say what to fix. The result code stays
    // "transport" for every one of them.
    enum class Transport {
        unreachable,          // a network error without more to say
        hostNotFound,
        refused,              // nothing listens on the port
        noAnswer,             // connected, then nothing within the idle limit
        closed,               // the server closed the connection without an answer
        tooSlow,              // the answer stopped, or took longer than the whole limit
        untrustedCertificate, // no anchor of this computer vouches for the certificate
        certificateName,      // a certificate for another name
        certificateDates,     // expired or not yet valid
        certificateRefused,   // another certificate fault, or the secure set-up failed
    };
    // The certificate a server presented and this computer refused.
    struct Certificate {
        QString subject;     // its common name, else its first name
        QString issuer;      // the common name of whoever issued it
        QStringList names;   // the host names it is for
        QString sha256;      // upper-case hex pairs joined by ":"
        QDateTime notBefore; // UTC
        QDateTime notAfter;  // UTC
        bool selfSigned = false;
        bool forAnotherName = false; // also for another name than the server's
        bool operator==(const Certificate&) const = default;
    };

    Kind kind = Kind::transport;
    int statusCode = 0;                // status only
    std::optional<double> retryAfter;  // status only
    Transport transportReason = Transport::unreachable; // transport only
    std::optional<Certificate> certificate;            // a refused certificate only

    static ManagedSnapshotFailure status(int code, std::optional<double> retryAfter = std::nullopt)
    {
        return {Kind::status, code, retryAfter, Transport::unreachable, std::nullopt};
    }
    static ManagedSnapshotFailure redirect() { return {Kind::redirect, 0, std::nullopt, Transport::unreachable, std::nullopt}; }
    static ManagedSnapshotFailure tooLarge() { return {Kind::tooLarge, 0, std::nullopt, Transport::unreachable, std::nullopt}; }
    static ManagedSnapshotFailure transport(Transport reason = Transport::unreachable,
                                            std::optional<Certificate> certificate = std::nullopt)
    {
        return {Kind::transport, 0, std::nullopt, reason, std::move(certificate)};
    }

    bool isRateLimited() const { return kind == Kind::status && statusCode == 429; }
    // "rate-limited", "http-status", "redirect", "too-large" or "transport".
    QString resultCode() const;
    // The result code with what the log needs to tell failures of one code apart: "http-status
    // status=500", "transport reason=untrusted-certificate".
    QString logText() const;
    bool operator==(const ManagedSnapshotFailure&) const = default;
};

// One GET of the managed configuration document: https only, a fresh network manager per attempt
// (no cookies, cache, stored credentials or connection carried over), redirects refused,
// authentication requests left unanswered, the server certificate verified in full (a refused one
// is described, never accepted), and the body capped at the document limit while it arrives,
// decoded bytes included. It writes no log: the caller decides what the outcome means. Main thread
// (or any thread with an event loop).
class ManagedSnapshotDownload {
public:
    using Outcome = std::expected<ManagedSnapshotBody, ManagedSnapshotFailure>;

    // A server may ask for a longer wait than this, but no timer is ever made from more.
    static constexpr double kMaximumRetryAfter = ManagedHttpHeaders::maximumRetryAfter;

    struct Options {
        // The system's anchors when empty; tests pass their own CA.
        std::optional<QSslConfiguration> tls;
        std::chrono::milliseconds idleTimeout{15'000};
        std::chrono::milliseconds wholeTimeout{60'000};
        qint64 maximumBytes = 25'165'824;
    };

    static QCoro::Task<Outcome> fetch(QUrl url, Options options);
    static QCoro::Task<Outcome> fetch(QUrl url) { return fetch(std::move(url), Options{}); }

    // The Retry-After header in seconds: a non-negative number or an HTTP date in the future,
    // clamped to kMaximumRetryAfter; nothing for anything else.
    static std::optional<double> retryAfter(const std::optional<QByteArray>& header,
                                            const QDateTime& now = QDateTime::currentDateTimeUtc());
    // A Content-Length header that reads in full as a signed decimal integer.
    static std::optional<qint64> contentLength(const QByteArray& header);
};

} // namespace orlentis
