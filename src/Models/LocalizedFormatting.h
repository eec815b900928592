#pragma once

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

} // namespace orlentis
