#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace nimbra {

// Removes Unicode white space and line breaks (space separators, tab, LF, VT, FF, CR, NEL,
// line and paragraph separators) from both ends.
QString trimmedText(QStringView text);

// True when the text is empty after trimming.
bool isBlankText(QStringView text);

// Trimmed text, or nothing when that is empty.
std::optional<QString> nonBlankTrimmed(QStringView text);

// Unicode canonical equivalence: "é" precomposed equals "e" + combining acute.
bool canonicallyEqual(QStringView a, QStringView b);

// The full lower-case form, for case-insensitive comparisons.
QString lowercasedText(QStringView text);

// Orders two texts by their Unicode code points (UTF-8 byte order), not by UTF-16 units.
std::strong_ordering compareCodePoints(QStringView a, QStringView b);

// The longest prefix of whole user-perceived characters whose UTF-16 length is at most `limit`;
// a character is never split.
QString truncatedToUTF16(QStringView text, qsizetype limit);

// The number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(QStringView text);

} // namespace nimbra
