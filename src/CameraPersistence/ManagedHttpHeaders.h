#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace orlentis {

// The two header fields of a configuration server's answer that the download acts on. Both come
// from an outside server and are read strictly.
struct ManagedHttpHeaders {
    // A server may ask for a longer wait than this, but no timer is ever made from more.
    static constexpr double maximumRetryAfter = 86'400;

    // Retry-After in seconds: a non-negative number (an optional "+", a fraction and an exponent
    // allowed) or an HTTP date in the future, clamped to maximumRetryAfter; nothing otherwise.
    static std::optional<double> retryAfter(const std::optional<QByteArray>& header, const QDateTime& now);
    // Content-Length when it reads in full as a signed decimal integer without overflow.
    static std::optional<qint64> contentLength(const QByteArray& header);
};

} // namespace orlentis
