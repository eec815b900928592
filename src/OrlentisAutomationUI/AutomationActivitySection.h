#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

namespace orlentis {

// Every run the catalog holds, latest first; a row opens the run's page. The rows are drawn again
// only when the runs, cameras or devices they show changed, not on every event.
class AutomationActivitySection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit AutomationActivitySection(AutomationSectionContext context, QWidget* parent = nullptr);

protected:
    void fillBody(QVBoxLayout* body) override;
    void updateBody() override;

private:
    QList<CameraActionExecution> m_shownHistory;
    QList<CameraRecord> m_shownCameras;
    QList<CameraActionDevice> m_shownDevices;
};

} // namespace orlentis
