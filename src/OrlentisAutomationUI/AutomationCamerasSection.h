#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

namespace orlentis {

class AutomationCameraCard;
class AutomationSearchField;
class WorkspaceEmptyState;
class WorkspaceGrid;

// The cameras automations start from: a card per camera of the library with its last frame,
// whether its events are monitored, how many event types it delivered and its connection kind.
// Built once: a publish updates the cards (their previews stay), adds and removes the rest, and
// the search field keeps its focus and caret.
class AutomationCamerasSection final : public AutomationSectionPage {
    Q_OBJECT
public:
    static constexpr int kSnapshotHeight = 140;

    explicit AutomationCamerasSection(AutomationSectionContext context, QWidget* parent = nullptr);

    AutomationSearchField* searchField() const { return m_search; }
    QList<QWidget*> cards() const;
    // Shows the cards of the workspace's current search text.
    void updateGrid();

protected:
    void fillBody(QVBoxLayout* body) override;
    void updateBody() override;

private:
    AutomationCameraCard* cameraCard(const CameraRecord& camera);

    WorkspaceEmptyState* m_empty = nullptr;
    AutomationSearchField* m_search = nullptr;
    WorkspaceGrid* m_grid = nullptr;
    QHash<QUuid, AutomationCameraCard*> m_cards;
};

} // namespace orlentis
