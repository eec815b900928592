#include "OrlentisAutomation/AutomationWorkspaceModel.h"

#include "CameraSupport/TypedName.h"

#include <algorithm>

namespace orlentis {

AutomationWorkspaceModel::AutomationWorkspaceModel(QObject* parent)
    : QObject(parent)
{
}

void AutomationWorkspaceModel::navigate(const NavigationIntent& intent)
{
    if (m_unsavedChanges) {
        setPending(intent);
        return;
    }
    perform(intent);
}

void AutomationWorkspaceModel::perform(const NavigationIntent& intent)
{
    setUnsavedChanges(false);
    if (const auto* section = std::get_if<WorkspaceSection>(&intent)) {
        m_section = *section;
        m_path.clear();
        setSearch(QString());
    } else {
        m_path.append(std::get<AutomationDestination>(intent));
    }
    Q_EMIT pageChanged();
}

void AutomationWorkspaceModel::goBack()
{
    setUnsavedChanges(false);
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    Q_EMIT pageChanged();
}

void AutomationWorkspaceModel::select(WorkspaceSection section)
{
    navigate(section);
}

void AutomationWorkspaceModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    Q_EMIT searchChanged();
}

void AutomationWorkspaceModel::setUnsavedChanges(bool unsaved)
{
    if (unsaved == m_unsavedChanges)
        return;
    m_unsavedChanges = unsaved;
    Q_EMIT unsavedChangesChanged(unsaved);
}

void AutomationWorkspaceModel::keepEditing()
{
    setPending(std::nullopt);
}

void AutomationWorkspaceModel::discardChanges()
{
    if (auto held = std::exchange(m_pendingNavigation, std::nullopt)) {
        Q_EMIT pendingNavigationChanged();
        perform(*held);
    }
}

void AutomationWorkspaceModel::requestDeletion(const CameraActionDefinition& action)
{
    m_actionPendingDeletion = action;
    Q_EMIT actionPendingDeletionChanged();
}

void AutomationWorkspaceModel::confirmDeletion()
{
    auto action = std::exchange(m_actionPendingDeletion, std::nullopt);
    if (!action)
        return;
    Q_EMIT actionPendingDeletionChanged();
    if (deleteAction)
        deleteAction(*action);
}

void AutomationWorkspaceModel::cancelDeletion()
{
    if (!m_actionPendingDeletion)
        return;
    m_actionPendingDeletion.reset();
    Q_EMIT actionPendingDeletionChanged();
}

QList<AutomationNavigationEntry> AutomationWorkspaceModel::navigationEntries(qsizetype ruleCount,
                                                                             qsizetype actionCount,
                                                                             qsizetype cameraCount)
{
    QList<AutomationNavigationEntry> entries;
    for (const WorkspaceSection section : kAllWorkspaceSections) {
        std::optional<qsizetype> count;
        switch (section) {
        case WorkspaceSection::overview:
            count = ruleCount;
            break;
        case WorkspaceSection::actions:
            count = actionCount;
            break;
        case WorkspaceSection::cameras:
            count = cameraCount;
            break;
        case WorkspaceSection::activity:
            break;
        }
        entries.append({section, title(section), symbol(section), count});
    }
    return entries;
}

QString AutomationWorkspaceModel::deleteMessage(const CameraActionDefinition& action,
                                                const QList<CameraActionAssignment>& assignments)
{
    const auto count = std::count_if(assignments.cbegin(), assignments.cend(),
                                     [&](const auto& assignment) { return assignment.actionID == action.id; });
    return QStringLiteral("Delete ") + TypedName::display(action.name) + QStringLiteral(" and its ") + QString::number(count) +
           QStringLiteral(" assignments?");
}

void AutomationWorkspaceModel::setPending(std::optional<NavigationIntent> intent)
{
    const bool had = m_pendingNavigation.has_value();
    m_pendingNavigation = std::move(intent);
    if (had || m_pendingNavigation)
        Q_EMIT pendingNavigationChanged();
}

} // namespace orlentis
