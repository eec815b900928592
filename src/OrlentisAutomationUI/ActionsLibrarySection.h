#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

namespace orlentis {

class ActionLibraryCard;
class AutomationSearchField;
class CatalogErrorCard;
class DesignLabel;
class WorkspaceGrid;

// The reusable actions: a card per action (searched by name), or one card per kind while the
// library is empty; "New action" always starts a speech action. Nothing is saved here: new
// actions go to the action editor, deletions to the workspace's question. Built once: a publish
// updates the cards it has, adds and removes the rest, and the search field keeps its focus.
class ActionsLibrarySection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit ActionsLibrarySection(AutomationSectionContext context, QWidget* parent = nullptr);

    AutomationSearchField* searchField() const { return m_search; }
    // The card buttons shown, in grid order.
    QList<QWidget*> cards() const;
    // Shows the cards of the workspace's current search text.
    void updateGrid();

protected:
    void fillBody(QVBoxLayout* body) override;
    void updateBody() override;

private:
    ActionLibraryCard* actionCard(const CameraActionDefinition& action);

    CatalogErrorCard* m_error = nullptr;
    AutomationSearchField* m_search = nullptr;
    DesignLabel* m_heading = nullptr;
    WorkspaceGrid* m_kindGrid = nullptr;
    WorkspaceGrid* m_actionGrid = nullptr;
    QHash<QUuid, ActionLibraryCard*> m_cards;
};

// "New action" and the kind cards: a fresh definition of the kind with an empty name.
CameraActionDefinition newAction(CameraActionKind kind);

} // namespace orlentis
