#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace orlentis {

// The rule for a name a person types (a camera, a user name, an action, an automation): no control
// characters (C0, DEL, C1, the bidirectional overrides and isolates) and a length that fits a card.
// Such characters show as boxes or reverse the text around them, and break the XML a user name goes
// into. Names stored before the rule keep loading; views show them through display().
class TypedName {
public:
    TypedName() = delete;

    static constexpr qsizetype kNameLimit = 200;     // characters of a camera, action or automation name
    static constexpr qsizetype kUserNameLimit = 256; // characters of a device user name

    static bool isRefused(char32_t c);
    static bool hasRefusedCharacter(QStringView text);

    // Nothing when the text may be saved, else the sentence that says what to change. `subject` names
    // the field in the sentence ("name", "user name"); the length counts characters, not UTF-16 units.
    static std::optional<QString> problem(QStringView text, qsizetype limit = kNameLimit,
                                          QStringView subject = u"name");

    // A stored name for a heading or card: the refused characters dropped, nothing cut.
    static QString display(QStringView text);
};

} // namespace orlentis
