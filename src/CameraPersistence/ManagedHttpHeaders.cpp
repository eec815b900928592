#include "CameraPersistence/ManagedHttpHeaders.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlentis {

std::optional<qint64> ManagedHttpHeaders::contentLength(const QByteArray& header)
{
    if (header.isEmpty())
        return std::nullopt;
    const char* begin = header.constData();
    const char* end = begin + header.size();
    // from_chars takes a "-" but no "+".
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-')
            return std::nullopt;
    }
    qint64 value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

std::optional<double> ManagedHttpHeaders::retryAfter(const std::optional<QByteArray>& header, const QDateTime& now)
{
    if (!header)
        return std::nullopt;
    const QByteArray text = header->trimmed();
    if (text.isEmpty())
        return std::nullopt;

    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* number = *begin == '+' ? begin + 1 : begin;
    double seconds = 0;
    const auto [rest, error] = std::from_chars(number, end, seconds, std::chars_format::general);
    if (rest == end && number != end && *number != '-' && *number != '+') {
        if (error == std::errc::result_out_of_range) {
            // Too large for a double, or so small it is zero.
            const qsizetype exponent = text.indexOf('e') >= 0 ? text.indexOf('e') : text.indexOf('E');
            const bool tiny = exponent >= 0 && exponent + 1 < text.size() && text.at(exponent + 1) == '-';
            return tiny ? 0.0 : maximumRetryAfter;
        }
        if (error == std::errc() && std::isfinite(seconds))
            return std::min(seconds, maximumRetryAfter);
        if (error == std::errc())
            return std::nullopt; // "inf", "nan"
    }
    if (rest == end && error == std::errc() && *number == '-')
        return std::nullopt;

    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeSpec(Qt::UTC);
    const qint64 milliseconds = now.msecsTo(date);
    if (milliseconds <= 0)
        return std::nullopt;
    return std::min(double(milliseconds) / 1000.0, maximumRetryAfter);
}

} // namespace orlentis
