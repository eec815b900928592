#pragma once

#include "NimbraCore/Date.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace orlentis {

// Numbers and lists written for people, through ICU in the user's locale (English under the C
// locale), as the collation helpers of LocalizedStandardComparison.h choose it.

// The number in ordinal style ("2nd" in English); the plain decimal number when the locale has
// no ordinal form.
QString localizedOrdinal(std::int64_t number);

// The texts as a conjunction list of standard width ("Lobby and Garage", "Lobby, Garage, and
// Hall" in English); the texts are not altered.
QString localizedConjunctionList(const QStringList& texts);

// The shapes a moment is shown in. Every date and time the views show goes through
// `localizedDateTimeText`, so one moment reads the same on every page ("Dec 16, 2026, 1:44 AM" in
// English): the locale picks the order, the separators and the 12- or 24-hour clock.
enum class DateTimeStyle {
    dateTime,            // Dec 16, 2026, 1:44 AM
    dateTimeWithSeconds, // Dec 16, 2026, 1:44:01 AM
    date,                // Dec 16, 2026
    time,                // 1:44 AM
    timeWithSeconds,     // 1:44:01 AM
    numericDateTime,     // 12/16/2026, 1:44 AM
};

// The moment in the local time zone.
QString localizedDateTimeText(nimbra::Date date, DateTimeStyle style = DateTimeStyle::dateTime);

} // namespace orlentis
