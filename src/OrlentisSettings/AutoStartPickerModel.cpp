#include "OrlentisSettings/AutoStartPickerModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"

namespace orlentis {

AutoStartPickerModel::AutoStartPickerModel(AutoStartPreferences& preferences, CameraCatalog& cameras,
                                           CameraGroupCatalog& groups, QObject* parent)
    : QObject(parent)
    , m_preferences(&preferences)
    , m_cameras(&cameras)
    , m_groups(&groups)
{
    connect(&preferences, &AutoStartPreferences::targetChanged, this, &AutoStartPickerModel::changed);
    connect(&cameras, &CameraCatalog::camerasChanged, this, &AutoStartPickerModel::changed);
    connect(&groups, &CameraGroupCatalog::groupsChanged, this, &AutoStartPickerModel::changed);
}

QString AutoStartPickerModel::title(Filter filter)
{
    switch (filter) {
    case Filter::cameras: return QStringLiteral("Cameras");
    case Filter::groups: return QStringLiteral("Groups");
    case Filter::all: break;
    }
    return QStringLiteral("All");
}

void AutoStartPickerModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT changed();
}

void AutoStartPickerModel::setFilter(Filter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT changed();
}

QList<AutoStartOption> AutoStartPickerModel::groupOptions() const
{
    if (m_filter == Filter::cameras || !m_groups)
        return {};
    return autoStartOptions(m_groups->groups(), m_search);
}

QList<AutoStartOption> AutoStartPickerModel::cameraOptions() const
{
    if (m_filter == Filter::groups || !m_cameras)
        return {};
    return autoStartOptions(m_cameras->cameras(), m_search);
}

std::optional<AutoStartPickerModel::EmptyState> AutoStartPickerModel::emptyState() const
{
    if (!groupOptions().isEmpty() || !cameraOptions().isEmpty())
        return std::nullopt;
    const bool libraryHasItems = (m_cameras && !m_cameras->cameras().isEmpty()) || (m_groups && !m_groups->groups().isEmpty());
    if (libraryHasItems)
        return EmptyState{QStringLiteral("No matches"), QStringLiteral("Try another search or choose a different filter.")};
    return EmptyState{QStringLiteral("No cameras or groups"),
                      QStringLiteral("Add a camera or group to the library, then choose it here.")};
}

const std::optional<AutoStartTarget>& AutoStartPickerModel::target() const
{
    static const std::optional<AutoStartTarget> none;
    return m_preferences ? m_preferences->target() : none;
}

void AutoStartPickerModel::choose(const std::optional<AutoStartTarget>& target)
{
    if (m_preferences)
        m_preferences->setTarget(target);
    if (dismiss)
        dismiss();
}

} // namespace orlentis
