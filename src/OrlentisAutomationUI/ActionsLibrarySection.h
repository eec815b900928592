#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QPointer>

namespace orlentis {

class AutomationSearchField;
class WorkspaceGrid;

// The reusable actions: a card per action (searched by name), or one card per kind while the
// library is empty; "New action" always starts a speech action. Nothing is saved here: new
// actions go to the action editor, deletions to the workspace's question.
class ActionsLibrarySection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit ActionsLibrarySection(AutomationSectionContext context, QWidget* parent = nullptr);

    AutomationSearchField* searchField() const { return m_search; }
    // The card buttons shown, in grid order.
    QList<QWidget*> cards() const;
    // Fills the grid again for the workspace's current search text.
    void updateGrid();

protected:
    void fillBody(QVBoxLayout* body) override;

private:
    QWidget* actionCard(const CameraActionDefinition& action, bool isTemplate);

    AutomationSearchField* m_search = nullptr;
    QWidget* m_gridHost = nullptr;
    QPointer<WorkspaceGrid> m_grid;
};

// "New action" and the kind cards: a fresh definition of the kind with an empty name.
CameraActionDefinition newAction(CameraActionKind kind);

} // namespace orlentis
