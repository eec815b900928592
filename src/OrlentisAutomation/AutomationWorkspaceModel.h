#pragma once

#include "OrlentisAutomation/AutomationDestination.h"

#include "Models/CameraActionAssignment.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace orlentis {

// One entry of the section list with the count shown beside it (none for Activity).
struct AutomationNavigationEntry {
    WorkspaceSection section = WorkspaceSection::overview;
    QString title;
    QString symbol;
    std::optional<qsizetype> count;
};

// The automation workspace's navigation: the selected section, the stack of pushed pages (only the
// last shows), the shared search text, the unsaved-changes guard and the action awaiting deletion.
// Every section choice and every push goes through `navigate`, which holds it back behind the
// discard question while a page reports unsaved edits; going back never asks. Main thread only.
class AutomationWorkspaceModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 900;
    static constexpr int kSidebarWidth = 218;
    static constexpr int kPageMaxWidth = 1320;
    // The overview's columns stand side by side above this content width.
    static constexpr int kOverviewSideBySideWidth = 1040;
    static constexpr int kOverviewSideColumnWidth = 310;
    static constexpr int kOverviewColumnSpacing = 24;

    static inline const QString kDiscardTitle = QStringLiteral("Discard unsaved changes?");
    static inline const QString kDiscardMessage = QStringLiteral("Your saved automations will stay as they are.");
    static inline const QString kKeepEditing = QStringLiteral("Keep Editing");
    static inline const QString kDiscardChanges = QStringLiteral("Discard Changes");
    static inline const QString kDeleteTitle = QStringLiteral("Delete action?");

    explicit AutomationWorkspaceModel(QObject* parent = nullptr);

    // Runs the confirmed deletion; the workspace does not wait for it.
    std::function<void(const CameraActionDefinition&)> deleteAction;

    WorkspaceSection section() const { return m_section; }
    const QList<AutomationDestination>& path() const { return m_path; }
    const QString& search() const { return m_search; }
    bool unsavedChanges() const { return m_unsavedChanges; }
    const std::optional<NavigationIntent>& pendingNavigation() const { return m_pendingNavigation; }
    const std::optional<CameraActionDefinition>& actionPendingDeletion() const { return m_actionPendingDeletion; }

    void navigate(const NavigationIntent& intent);
    void perform(const NavigationIntent& intent);
    void goBack();
    void select(WorkspaceSection section);
    void setSearch(const QString& search);
    // The combined report of the pages inside the workspace.
    void setUnsavedChanges(bool unsaved);

    // The discard question's answers; any other dismissal is keepEditing.
    void keepEditing();
    void discardChanges();

    // The delete question: asked for an action, answered with Delete or Cancel.
    void requestDeletion(const CameraActionDefinition& action);
    void confirmDeletion();
    void cancelDeletion();

    static QList<AutomationNavigationEntry> navigationEntries(qsizetype ruleCount, qsizetype actionCount,
                                                              qsizetype cameraCount);
    // "Delete NAME and its N assignments?", the same wording for every count.
    static QString deleteMessage(const CameraActionDefinition& action, const QList<CameraActionAssignment>& assignments);

    static bool showsSidebar(int width) { return width >= kWideWidth; }
    static int contentWidth(int width) { return showsSidebar(width) ? width - kSidebarWidth : width; }
    static bool overviewSideBySide(int contentWidth) { return contentWidth > kOverviewSideBySideWidth; }

Q_SIGNALS:
    // The shown page changed: the section, or the stack.
    void pageChanged();
    void searchChanged();
    void unsavedChangesChanged(bool unsaved);
    void pendingNavigationChanged();
    void actionPendingDeletionChanged();

private:
    void setPending(std::optional<NavigationIntent> intent);

    WorkspaceSection m_section = WorkspaceSection::overview;
    QList<AutomationDestination> m_path;
    QString m_search;
    bool m_unsavedChanges = false;
    std::optional<NavigationIntent> m_pendingNavigation;
    std::optional<CameraActionDefinition> m_actionPendingDeletion;
};

} // namespace orlentis
