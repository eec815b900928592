#pragma once

#include <QStringView>

namespace orlentis {

// The comparison people expect of names in a list, through ICU in the user's locale (English
// under the C locale): case-insensitive, with runs of digits compared by their value ("Cam 2"
// before "Cam 10"). Returns <0, 0 or >0. Thread-safe (one collator per thread).
int localizedStandardCompare(QStringView a, QStringView b);

// Whether `text` contains `query` under ICU's collation search at primary strength in the user's
// locale: case and diacritics are ignored ("Cafe" finds "Café"). An empty query is found
// everywhere. Thread-safe.
bool localizedStandardContains(QStringView text, QStringView query);

} // namespace orlentis
