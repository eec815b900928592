#include "Models/LocalizedStandardComparison.h"

#include "Models/IcuText.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>

#include <memory>

namespace orlentis {

namespace {

// One collator per thread and strength, rebuilt when the default locale changes.
struct ThreadCollator {
    QByteArray localeName;
    std::unique_ptr<icu::Collator> collator;
};

icu::Collator* collator(ThreadCollator& slot, UColAttributeValue strength, bool numeric)
{
    const QByteArray name = icutext::localeName();
    if (slot.collator && slot.localeName == name)
        return slot.collator.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale(name.constData()), status));
    if (U_FAILURE(status) || !made) {
        status = U_ZERO_ERROR;
        made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made)
            return nullptr;
    }
    made->setAttribute(UCOL_STRENGTH, strength, status);
    if (numeric)
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    slot.localeName = name;
    slot.collator = std::move(made);
    return slot.collator.get();
}

} // namespace

int localizedStandardCompare(QStringView a, QStringView b)
{
    // Secondary strength: accents still order names, case does not.
    thread_local ThreadCollator slot;
    icu::Collator* ordering = collator(slot, UCOL_SECONDARY, true);
    if (!ordering)
        return a.compare(b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ordering->compare(icutext::alias(a), icutext::alias(b), status);
    if (U_FAILURE(status))
        return a.compare(b, Qt::CaseInsensitive);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool localizedStandardContains(QStringView text, QStringView query)
{
    if (query.isEmpty())
        return true;
    if (text.isEmpty())
        return false;
    thread_local ThreadCollator slot;
    icu::Collator* matching = collator(slot, UCOL_PRIMARY, false);
    auto* rule = dynamic_cast<icu::RuleBasedCollator*>(matching);
    if (!rule)
        return text.contains(query, Qt::CaseInsensitive);
    const icu::UnicodeString pattern = icutext::alias(query);
    const icu::UnicodeString target = icutext::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, target, rule, nullptr, status);
    if (U_FAILURE(status))
        return text.contains(query, Qt::CaseInsensitive);
    const int32_t found = search.first(status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

} // namespace orlentis
