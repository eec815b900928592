#include "Models/LocalizedFormatting.h"

#include "Models/IcuText.h"

#include <QDateTime>
#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace orlentis {

namespace {

const char* skeleton(DateTimeStyle style)
{
    switch (style) {
    case DateTimeStyle::dateTime:
        return "yMMMdjm";
    case DateTimeStyle::dateTimeWithSeconds:
        return "yMMMdjms";
    case DateTimeStyle::date:
        return "yMMMd";
    case DateTimeStyle::time:
        return "jm";
    case DateTimeStyle::timeWithSeconds:
        return "jms";
    case DateTimeStyle::numericDateTime:
        return "yMdjm";
    }
    return "yMMMdjm";
}

QString fallbackText(nimbra::Date date, DateTimeStyle style)
{
    const QDateTime local = date.toDateTime().toLocalTime();
    const QLocale locale;
    switch (style) {
    case DateTimeStyle::date:
        return locale.toString(local.date(), QLocale::ShortFormat);
    case DateTimeStyle::time:
    case DateTimeStyle::timeWithSeconds:
        return locale.toString(local.time(), QLocale::ShortFormat);
    default:
        return locale.toString(local, QLocale::ShortFormat);
    }
}

// Building a pattern generator reads the locale's data (milliseconds); a list of events formats
// hundreds of dates, so each thread keeps the formats it made, per locale and style.
const icu::SimpleDateFormat* dateFormat(const QByteArray& localeName, DateTimeStyle style)
{
    thread_local std::map<std::pair<QByteArray, DateTimeStyle>, std::unique_ptr<icu::SimpleDateFormat>> formats;
    const auto key = std::pair(localeName, style);
    if (const auto found = formats.find(key); found != formats.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton(style)), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return formats.emplace(key, std::move(format)).first->second.get();
}

} // namespace

QString localizedDateTimeText(nimbra::Date date, DateTimeStyle style)
{
    const icu::SimpleDateFormat* format = dateFormat(icutext::localeName(), style);
    if (!format)
        return fallbackText(date, style);
    icu::UnicodeString text;
    format->format(UDate(date.secondsSince1970() * 1000.0), text);
    return icutext::toQString(text);
}

QString localizedOrdinal(std::int64_t number)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat format(icu::URBNF_ORDINAL, icu::Locale(icutext::localeName().constData()), status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString text;
        format.format(static_cast<int64_t>(number), text, status);
        if (U_SUCCESS(status) && !text.isEmpty())
            return icutext::toQString(text);
    }
    return QString::number(number);
}

QString localizedConjunctionList(const QStringList& texts)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(
        icu::Locale(icutext::localeName().constData()), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status) || !format)
        return texts.join(QStringLiteral(", "));
    std::vector<icu::UnicodeString> items;
    items.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        items.push_back(icutext::alias(text));
    icu::UnicodeString joined;
    format->format(items.data(), int32_t(items.size()), joined, status);
    if (U_FAILURE(status))
        return texts.join(QStringLiteral(", "));
    return icutext::toQString(joined);
}

} // namespace orlentis
