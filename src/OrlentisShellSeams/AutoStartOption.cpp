#include "OrlentisShellSeams/AutoStartOption.h"

#include "CameraSupport/TypedName.h"
#include "Models/LibraryNameOrder.h"

#include <QSet>

#include <algorithm>

namespace orlentis {
namespace {

// Case- and diacritic-free form for containment tests.
QString searchForm(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

bool namePrecedes(const QString& a, const QString& b)
{
    return libraryNamePrecedes(a, QUuid(), b, QUuid());
}

QList<AutoStartOption> filteredAndSorted(QList<AutoStartOption> options, const QString& query)
{
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty()) {
        const QString needle = searchForm(trimmed);
        options.removeIf([&](const AutoStartOption& option) {
            return !searchForm(option.name).contains(needle) && !searchForm(option.detail).contains(needle);
        });
    }
    std::stable_sort(options.begin(), options.end(), [](const AutoStartOption& a, const AutoStartOption& b) {
        if (namePrecedes(a.name, b.name))
            return true;
        if (namePrecedes(b.name, a.name))
            return false;
        return namePrecedes(a.detail, b.detail);
    });
    return options;
}

} // namespace

QList<AutoStartOption> autoStartOptions(const QList<CameraRecord>& cameras, const QString& query)
{
    QList<AutoStartOption> options;
    for (const auto& camera : cameras)
        options.append({AutoStartTarget::camera(camera.id), TypedName::display(camera.name), camera.displayEndpoint(),
                        QStringLiteral("video")});
    return filteredAndSorted(std::move(options), query);
}

QList<AutoStartOption> autoStartOptions(const QList<CameraGroupRecord>& groups, const QString& query)
{
    QList<AutoStartOption> options;
    for (const auto& group : groups) {
        QSet<QUuid> cameras;
        for (const auto& entry : group.entries)
            cameras.insert(entry.cameraID);
        const QString detail =
            cameras.size() == 1 ? QStringLiteral("1 camera") : QStringLiteral("%1 cameras").arg(cameras.size());
        options.append({AutoStartTarget::group(group.id), TypedName::display(group.name), detail, QStringLiteral("square.grid.2x2")});
    }
    return filteredAndSorted(std::move(options), query);
}

} // namespace orlentis
