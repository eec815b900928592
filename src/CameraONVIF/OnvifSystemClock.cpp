#include "CameraONVIF/OnvifSystemClock.h"

#include <QHash>

#include <charconv>
#include <cmath>

namespace orlentis {

namespace {

// Linux has no lookup of zones by abbreviation; these are the ones devices write, as fixed offsets
// from GMT in minutes.
const QHash<QString, int>& abbreviations()
{
    static const QHash<QString, int> table{
        {QStringLiteral("UTC"), 0},     {QStringLiteral("GMT"), 0},     {QStringLiteral("Z"), 0},
        {QStringLiteral("WET"), 0},     {QStringLiteral("WEST"), 60},   {QStringLiteral("BST"), 60},
        {QStringLiteral("CET"), 60},    {QStringLiteral("CEST"), 120},  {QStringLiteral("MET"), 60},
        {QStringLiteral("MEST"), 120},  {QStringLiteral("EET"), 120},   {QStringLiteral("EEST"), 180},
        {QStringLiteral("MSK"), 180},   {QStringLiteral("IST"), 330},   {QStringLiteral("PKT"), 300},
        {QStringLiteral("ICT"), 420},   {QStringLiteral("WIB"), 420},   {QStringLiteral("HKT"), 480},
        {QStringLiteral("SGT"), 480},   {QStringLiteral("PHT"), 480},   {QStringLiteral("AWST"), 480},
        {QStringLiteral("JST"), 540},   {QStringLiteral("KST"), 540},   {QStringLiteral("ACST"), 570},
        {QStringLiteral("ACDT"), 630},  {QStringLiteral("AEST"), 600},  {QStringLiteral("AEDT"), 660},
        {QStringLiteral("NZST"), 720},  {QStringLiteral("NZDT"), 780},  {QStringLiteral("BRT"), -180},
        {QStringLiteral("ART"), -180},  {QStringLiteral("AST"), -240},  {QStringLiteral("ADT"), -180},
        {QStringLiteral("EST"), -300},  {QStringLiteral("EDT"), -240},  {QStringLiteral("CST"), -360},
        {QStringLiteral("CDT"), -300},  {QStringLiteral("MST"), -420},  {QStringLiteral("MDT"), -360},
        {QStringLiteral("PST"), -480},  {QStringLiteral("PDT"), -420},  {QStringLiteral("AKST"), -540},
        {QStringLiteral("AKDT"), -480}, {QStringLiteral("HST"), -600},
    };
    return table;
}

std::optional<int> plainInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (*begin == '+')
        ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end || begin == end)
        return std::nullopt;
    return value;
}

std::optional<int> unsignedDigits(const QString& text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return plainInteger(text);
}

} // namespace

QList<QDateTime> OnvifSystemClock::candidateDates() const
{
    QList<QDateTime> dates;
    for (const auto& date : {utcDateTime, localDateTime, daylightSavingEarlierDateTime, daylightSavingLaterDateTime}) {
        if (!date)
            continue;
        const bool repeat = std::any_of(dates.begin(), dates.end(), [&](const QDateTime& kept) {
            return std::abs(kept.msecsTo(*date)) < 500;
        });
        if (!repeat)
            dates.append(*date);
    }
    return dates;
}

QList<double> OnvifSystemClock::candidateOffsets() const
{
    QList<double> offsets;
    for (const QDateTime& date : candidateDates())
        offsets.append(double(capturedAt.msecsTo(date)) / 1000.0);
    return offsets;
}

OnvifSystemClock OnvifSystemClock::parse(const XmlElement& element, const QDateTime& capturedAt)
{
    OnvifSystemClock clock;
    clock.capturedAt = capturedAt;
    const QTimeZone zone = timeZone(element.firstElement(u"TimeZone")).value_or(QTimeZone::systemTimeZone());
    clock.utcDateTime = date(element.firstElement(u"UTCDateTime"), QTimeZone::utc());
    clock.localDateTime = date(element.firstElement(u"LocalDateTime"), zone);
    if (clock.localDateTime) {
        clock.daylightSavingEarlierDateTime = clock.localDateTime->addSecs(-3600);
        clock.daylightSavingLaterDateTime = clock.localDateTime->addSecs(3600);
    }
    return clock;
}

std::optional<QTimeZone> OnvifSystemClock::timeZone(const std::optional<XmlElement>& element)
{
    if (!element)
        return std::nullopt;
    const auto text = element->stringValue(u"TZ");
    if (!text)
        return std::nullopt;
    return timeZone(*text);
}

std::optional<QTimeZone> OnvifSystemClock::timeZone(const QString& raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() >= 9)
        text = text.left(9);
    if (const auto minutes = abbreviations().constFind(text); minutes != abbreviations().constEnd())
        return QTimeZone(*minutes * 60);
    if (const QTimeZone zone(text.toUtf8()); zone.isValid())
        return zone;
    if (!text.startsWith(QStringLiteral("GMT")))
        return std::nullopt;
    QString rest = text.mid(3);
    const bool negative = rest.startsWith(u'-');
    if (rest.startsWith(u'-') || rest.startsWith(u'+'))
        rest.remove(0, 1);
    QList<int> numbers;
    for (const QString& piece : rest.split(u':', Qt::SkipEmptyParts)) {
        if (const auto number = unsignedDigits(piece))
            numbers.append(*number);
    }
    if (numbers.isEmpty())
        return std::nullopt;
    // "GMT-05:00" is five hours behind GMT, unlike POSIX TZ text.
    const qint64 seconds = qint64(numbers[0]) * 3600 + qint64(numbers.value(1, 0)) * 60;
    const qint64 signedSeconds = negative ? -seconds : seconds;
    if (signedSeconds < -14 * 3600 || signedSeconds > 14 * 3600)
        return std::nullopt;
    const QTimeZone zone{int(signedSeconds)};
    if (!zone.isValid())
        return std::nullopt;
    return zone;
}

std::optional<QDateTime> OnvifSystemClock::date(const std::optional<XmlElement>& element, const QTimeZone& zone)
{
    if (!element)
        return std::nullopt;
    int values[6] = {};
    const char16_t* names[6] = {u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Second"};
    for (int i = 0; i < 6; ++i) {
        const auto text = element->stringValue(names[i]);
        if (!text)
            return std::nullopt;
        // A decimal integer with an optional sign and nothing around it.
        QString digits = *text;
        bool negative = false;
        if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
            negative = digits.startsWith(u'-');
            digits.remove(0, 1);
        }
        const auto value = unsignedDigits(digits);
        if (!value)
            return std::nullopt;
        values[i] = negative ? -*value : *value;
    }
    const QDate day(values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime date(day, time, zone);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace orlentis
