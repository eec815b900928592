#pragma once

#include <QString>
#include <QStringView>

namespace orlentis {

// The optional reply address of a support request: empty, or a plausible address (one "@" with
// 1–64 units before it, a "." with text on both sides after it, no white space, ≤254 units).
class DiagnosticEmail {
public:
    DiagnosticEmail() = delete;

    static bool isValid(QStringView text);
    // The white space of account texts: C0 tab to carriage return, space, no-break spaces, the
    // Unicode spaces U+2000–U+200A, line and paragraph separators, and U+FEFF.
    static bool isAccountWhitespace(char32_t c);
    static QString trimmed(QStringView text);
};

} // namespace orlentis
