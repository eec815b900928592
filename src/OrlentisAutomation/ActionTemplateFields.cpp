#include "OrlentisAutomation/ActionTemplateFields.h"

#include <QRegularExpression>

#include <algorithm>

namespace orlentis::ActionTemplateFields {

namespace {

QString normalizedPath(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    const auto trimmed = [](QChar c) { return c == u'#' || c == u'/'; };
    while (start < end && trimmed(path.at(start)))
        ++start;
    while (end > start && trimmed(path.at(end - 1)))
        --end;
    QString result = path.mid(start, end - start);
    result.replace(u'/', u'.');
    return result;
}

QString capitalizedWords(const QString& text)
{
    QStringList words = text.split(u' ');
    for (QString& word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

} // namespace

QString fieldLabel(const QString& path)
{
    const QString normalized = normalizedPath(path);
    static const std::pair<const char16_t*, const char16_t*> fixed[]{
        {u"camera.name", u"Camera name"},
        {u"camera.id", u"Camera identifier"},
        {u"event.payload.plate.text", u"License plate"},
        {u"event.payload.active", u"Detection active"},
        {u"event.phase", u"Event phase"},
        {u"event.name", u"Event name"},
        {u"event.receivedAt", u"Time received"},
        {u"event.occurredAt", u"Camera event time"},
    };
    for (const auto& [known, label] : fixed) {
        if (normalized == QStringView(known))
            return QString::fromUtf16(label);
    }
    const QStringList pieces = normalized.split(u'.', Qt::SkipEmptyParts);
    QString last = pieces.isEmpty() ? path : pieces.last();
    static const QRegularExpression split(QStringLiteral("([a-z])([A-Z])"));
    last.replace(split, QStringLiteral("\\1 \\2"));
    last.replace(u'_', u' ');
    return capitalizedWords(last);
}

QStringList visibleFields(const QStringList& fields, const QString& search)
{
    QStringList paths = fields;
    paths.append(QStringLiteral("camera.name"));
    paths.append(QStringLiteral("camera.id"));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (search.isEmpty())
        return paths;
    QStringList kept;
    for (const QString& path : paths) {
        if (path.contains(search, Qt::CaseInsensitive) || fieldLabel(path).contains(search, Qt::CaseInsensitive))
            kept.append(path);
    }
    return kept;
}

Insertion insert(const QString& text, std::optional<std::pair<qsizetype, qsizetype>> selection, const QString& path)
{
    const QString token = QStringLiteral("{{") + path + QStringLiteral("}}");
    if (!selection)
        return {text + token, std::nullopt};
    const qsizetype start = std::clamp<qsizetype>(std::min(selection->first, selection->second), 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(std::max(selection->first, selection->second), start, text.size());
    QString result = text;
    result.replace(start, end - start, token);
    return {result, start + token.size()};
}

} // namespace orlentis::ActionTemplateFields
