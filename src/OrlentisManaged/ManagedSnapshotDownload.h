#pragma once

#include "CameraPersistence/ManagedHttpHeaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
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
    Kind kind = Kind::transport;
    int statusCode = 0;                // status only
    std::optional<double> retryAfter;  // status only

    static ManagedSnapshotFailure status(int code, std::optional<double> retryAfter = std::nullopt)
    {
        return {Kind::status, code, retryAfter};
    }
    static ManagedSnapshotFailure redirect() { return {Kind::redirect, 0, std::nullopt}; }
    static ManagedSnapshotFailure tooLarge() { return {Kind::tooLarge, 0, std::nullopt}; }
    static ManagedSnapshotFailure transport() { return {Kind::transport, 0, std::nullopt}; }

    bool isRateLimited() const { return kind == Kind::status && statusCode == 429; }
    // "rate-limited", "http-status", "redirect", "too-large" or "transport".
    QString resultCode() const;
    bool operator==(const ManagedSnapshotFailure&) const = default;
};

// One GET of the managed configuration document: https only, a fresh network manager per attempt
// (no cookies, cache, stored credentials or connection carried over), redirects refused,
// authentication requests left unanswered, the server certificate verified in full, and the body
// capped at the document limit while it arrives, decoded bytes included. It writes no log: the
// caller decides what the outcome means. Main thread (or any thread with an event loop).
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
