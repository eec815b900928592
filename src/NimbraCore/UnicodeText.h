#pragma once

#include <QList>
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

// Where each user-perceived character (extended grapheme cluster, by ICU's implementation of the
// Unicode rules) ends, in UTF-16 units: ascending, the last one is the text's size. Qt's own finder
// splits an emoji that follows Thai or Devanagari, so nothing here uses it.
QList<qsizetype> graphemeEnds(QStringView text);

// The longest prefix of whole user-perceived characters whose UTF-16 length is at most `limit`;
// a character is never split.
QString truncatedToUTF16(QStringView text, qsizetype limit);

// The longest prefix of at most `count` whole user-perceived characters.
QString truncatedToGraphemes(QStringView text, qsizetype count);

// The number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(QStringView text);

} // namespace nimbra
