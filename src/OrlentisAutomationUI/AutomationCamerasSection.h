#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QPointer>

namespace orlentis {

class AutomationSearchField;
class WorkspaceGrid;

// The cameras automations start from: a card per camera of the library with its last frame,
// whether its events are monitored, how many event types it delivered and its connection kind.
class AutomationCamerasSection final : public AutomationSectionPage {
    Q_OBJECT
public:
    static constexpr int kSnapshotHeight = 140;

    explicit AutomationCamerasSection(AutomationSectionContext context, QWidget* parent = nullptr);

    AutomationSearchField* searchField() const { return m_search; }
    QList<QWidget*> cards() const;
    void updateGrid();

protected:
    void fillBody(QVBoxLayout* body) override;

private:
    QWidget* cameraCard(const CameraRecord& camera);

    AutomationSearchField* m_search = nullptr;
    QWidget* m_gridHost = nullptr;
    QPointer<WorkspaceGrid> m_grid;
};

} // namespace orlentis
