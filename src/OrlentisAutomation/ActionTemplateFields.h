#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orlentis {

// What the template editor offers for insertion and how it inserts it. Pure.
namespace ActionTemplateFields {

// `fields` with camera.name and camera.id, deduplicated, in code-point order, filtered by
// `search` (as typed, case folded) against each path and its label.
QStringList visibleFields(const QStringList& fields, const QString& search);
// The label of a field path: a fixed one for the well-known paths, else its last piece in words.
QString fieldLabel(const QString& path);

struct Insertion {
    QString text;
    // The caret after the insertion; none when the token was appended without a caret.
    std::optional<qsizetype> caret;
};

// Puts "{{path}}" over the selected range [start, end), or at the end when the user has not
// placed the caret yet.
Insertion insert(const QString& text, std::optional<std::pair<qsizetype, qsizetype>> selection, const QString& path);

} // namespace ActionTemplateFields

} // namespace orlentis
