#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

namespace orlentis {

// The rule for a name a person types (a camera, a user name, an action, an automation, a group, a
// folder, this computer, a camera system): no control characters (C0, DEL, C1, the bidirectional
// overrides and isolates, the line and paragraph separators, and the non-characters U+FFFE and
// U+FFFF) and a length that fits a card. Such characters show as boxes, break a card's line or
// reverse the text around them, and break the XML a user name goes into. Names stored before the
// rule keep loading; views show them through display().
class TypedName {
public:
    TypedName() = delete;

    static constexpr qsizetype kNameLimit = 200;     // characters of a camera, action or automation name
    static constexpr qsizetype kUserNameLimit = 256; // characters of a device user name

    static bool isRefused(char32_t c);
    static bool hasRefusedCharacter(QStringView text);

    // User-perceived characters (grapheme clusters): "é" typed as e and a combining accent, or a
    // family emoji joined with zero-width joiners, is one.
    static qsizetype length(QStringView text);
    // The longest start of the text of at most `limit` user-perceived characters: a cut never
    // splits one.
    static QString prefix(QStringView text, qsizetype limit);

    // Nothing when the text may be saved, else the sentence that says what to change. `subject` names
    // the field in the sentence ("name", "user name"); the length counts user-perceived characters.
    static std::optional<QString> problem(QStringView text, qsizetype limit = kNameLimit,
                                          QStringView subject = u"name");

    // A stored name for a heading, card, question or accessible name, read as a name from the
    // network is: a run of tabs, line breaks and separators shows as one space ("Back<TAB>Yard" is
    // "Back Yard", not "BackYard"), the other refused characters go, nothing is cut.
    static QString display(QStringView text);

    // A name a device or camera system sent, made one a person could have typed: a run of tabs,
    // line breaks, NEL and line or paragraph separators becomes one space, the other refused
    // characters go, the ends are trimmed and the name is cut to `limit`. Empty when nothing is left.
    static QString fromNetwork(QStringView text, qsizetype limit = kNameLimit);
    // The first of the candidates (the device's own name, then its model, then its address) that
    // fromNetwork leaves non-empty; empty when none does.
    static QString fromNetwork(std::initializer_list<QStringView> candidates, qsizetype limit = kNameLimit);
};

} // namespace orlentis
