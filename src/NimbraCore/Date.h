#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <compare>

namespace nimbra {

// A point in wall-clock time as a double count of seconds since 2001-01-01 00:00:00 UTC, the
// form stored records use. Kept as a double (not QDateTime) so stored values round-trip exactly.
class Date {
public:
    static constexpr double kReferenceDateOffsetFrom1970 = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromSecondsSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - kReferenceDateOffsetFrom1970); }
    static Date fromDateTime(const QDateTime& dateTime);
    static Date now();

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    constexpr double secondsSince1970() const { return m_seconds + kReferenceDateOffsetFrom1970; }
    // Millisecond precision: QDateTime holds no finer time.
    QDateTime toDateTime() const;

    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}
    double m_seconds = 0;
};

} // namespace nimbra
