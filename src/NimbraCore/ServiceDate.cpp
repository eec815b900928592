#include "NimbraCore/ServiceDate.h"

#include <cstdint>

namespace nimbra {

namespace {

// Reads fixed-width decimal fields from the front of a text.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_position == m_text.size(); }
    bool peek(char16_t c) const { return !atEnd() && m_text[m_position] == c; }

    bool skip(char16_t c)
    {
        if (!peek(c))
            return false;
        ++m_position;
        return true;
    }

    std::optional<int> number(int width)
    {
        if (m_text.size() - m_position < width)
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < width; ++i) {
            const char16_t c = m_text[m_position + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        m_position += width;
        return value;
    }

    // The digits after a decimal point as a fraction of one; nothing when there are none.
    std::optional<double> fraction()
    {
        double value = 0;
        double scale = 1;
        const qsizetype start = m_position;
        while (!atEnd() && m_text[m_position] >= u'0' && m_text[m_position] <= u'9') {
            scale /= 10;
            value += (m_text[m_position].unicode() - u'0') * scale;
            ++m_position;
        }
        return m_position > start ? std::optional(value) : std::nullopt;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t(era) * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<Date> ServiceDate::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    Reader reader(*text);

    const auto year = reader.number(4);
    if (!year || !reader.skip(u'-'))
        return std::nullopt;
    const auto month = reader.number(2);
    if (!month || *month < 1 || *month > 12 || !reader.skip(u'-'))
        return std::nullopt;
    const auto day = reader.number(2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month) || !reader.skip(u'T'))
        return std::nullopt;
    const auto hour = reader.number(2);
    if (!hour || *hour > 23 || !reader.skip(u':'))
        return std::nullopt;
    const auto minute = reader.number(2);
    if (!minute || *minute > 59 || !reader.skip(u':'))
        return std::nullopt;
    const auto second = reader.number(2);
    if (!second || *second > 59)
        return std::nullopt;

    double fraction = 0;
    if (reader.skip(u'.')) {
        const auto digits = reader.fraction();
        if (!digits)
            return std::nullopt;
        fraction = *digits;
    }

    int offsetSeconds = 0;
    if (!reader.skip(u'Z')) {
        int sign = 0;
        if (reader.skip(u'+'))
            sign = 1;
        else if (reader.skip(u'-'))
            sign = -1;
        else
            return std::nullopt;
        const auto offsetHours = reader.number(2);
        reader.skip(u':');
        const auto offsetMinutes = reader.number(2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    if (!reader.atEnd())
        return std::nullopt;

    const std::int64_t seconds =
        daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    // Whole seconds are shifted to the reference date before the fraction is added, so the
    // fraction loses no precision to the larger 1970-based count.
    return Date::fromSecondsSinceReferenceDate(
        double(seconds - std::int64_t(Date::kReferenceDateOffsetFrom1970)) + fraction);
}

} // namespace nimbra
