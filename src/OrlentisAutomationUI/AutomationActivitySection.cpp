#include "OrlentisAutomationUI/AutomationActivitySection.h"

#include "OrlentisAutomationUI/CameraActionHistoryRows.h"

#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orlentis {

AutomationActivitySection::AutomationActivitySection(AutomationSectionContext context, QWidget* parent)
    : AutomationSectionPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("automation.activity"));
    addWidget(new WorkspacePageHeader(QStringLiteral("Activity"), QStringLiteral("Every response, with its result."),
                                      QStringLiteral("clock.arrow.circlepath")));
    finishHeader();
}

void AutomationActivitySection::updateBody()
{
    if (context().catalog->history() != m_shownHistory || context().cameras != m_shownCameras
        || context().devices != m_shownDevices)
        AutomationSectionPage::updateBody();
}

void AutomationActivitySection::fillBody(QVBoxLayout* body)
{
    const auto& history = context().catalog->history();
    m_shownHistory = history;
    m_shownCameras = context().cameras;
    m_shownDevices = context().devices;
    if (history.isEmpty()) {
        body->addWidget(new WorkspaceEmptyState(
            QStringLiteral("Waiting for the first action"),
            QStringLiteral("Enable monitoring and connect an event to an action. Results will appear here as they happen."),
            QStringLiteral("waveform.path")));
        return;
    }
    auto* panel = new WorkspacePanel(QString());
    panel->setObjectName(QStringLiteral("automation.activityPanel"));
    panel->addWidget(new CameraActionHistoryRows(history, context().cameras, context().devices,
                                                 [model = QPointer(context().model)](const CameraActionExecution& execution) {
                                                     if (model)
                                                         model->navigate(AutomationDestination(execution));
                                                 }));
    body->addWidget(panel);
}

} // namespace orlentis
