#pragma once

#include <QString>

namespace nimbra {

// The length rule of a support description: at most 4,000 UTF-16 code units, cut only between
// user-perceived characters.
class DiagnosticDescription {
public:
    DiagnosticDescription() = delete;

    static constexpr qsizetype limit = 4000;

    static qsizetype count(QStringView text) { return text.size(); }
    // The longest leading run of whole characters within the limit; a text within it unchanged.
    static QString truncate(const QString& text);
};

} // namespace nimbra
