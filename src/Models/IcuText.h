#pragma once

// Used inside Models only: ICU is a private dependency, so no public header includes this one.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <unicode/unistr.h>

namespace orlentis::icutext {

// The ICU locale name of the user's locale; English (United States) under the C locale.
QByteArray localeName();

// A read-only alias of the text's UTF-16 code units: valid while `text` is.
icu::UnicodeString alias(QStringView text);

QString toQString(const icu::UnicodeString& text);

} // namespace orlentis::icutext
