#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

namespace orlentis {

class CameraActionHistoryRows;
class WorkspaceEmptyState;
class WorkspacePanel;

// Every run the catalog holds, latest first; a row opens the run's page. Built once: a publish
// updates the rows in place, and the empty state stands in while there is no run.
class AutomationActivitySection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit AutomationActivitySection(AutomationSectionContext context, QWidget* parent = nullptr);

protected:
    void fillBody(QVBoxLayout* body) override;
    void updateBody() override;

private:
    WorkspaceEmptyState* m_empty = nullptr;
    WorkspacePanel* m_panel = nullptr;
    CameraActionHistoryRows* m_rows = nullptr;
};

} // namespace orlentis
