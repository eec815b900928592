#include "Models/LocalizedFormatting.h"

#include "Models/IcuText.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>

#include <memory>
#include <vector>

namespace orlentis {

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
