#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// The rules for a device name the user chooses: trimming, the 60-character limit, cleaning for
// display and for the service, and the messages the rename editor shows.
namespace DeviceName {

// User-perceived characters, counted as every other name is: 31 door emoji are 31, not 62.
inline constexpr int limit = 60;

// Without leading and trailing characters of the name trimming set (white space and line
// breaks, U+FEFF included, U+0085 not).
QString trimmed(QStringView name);

// The cleaned name: empty when it holds a control character, else trimmed, cut to whole
// characters within the limit and trimmed again.
QString truncate(QStringView name);

// Nothing when the name is acceptable, else the sentence that says what to change.
std::optional<QString> validationMessage(QStringView name);

} // namespace DeviceName
} // namespace orlentis
