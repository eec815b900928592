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

void AutomationActivitySection::fillBody(QVBoxLayout* body)
{
    m_empty = new WorkspaceEmptyState(
        QStringLiteral("Waiting for the first action"),
        QStringLiteral("Enable monitoring and connect an event to an action. Results will appear here as they happen."),
        QStringLiteral("waveform.path"));
    body->addWidget(m_empty);
    m_panel = new WorkspacePanel(QString());
    m_panel->setObjectName(QStringLiteral("automation.activityPanel"));
    m_rows = new CameraActionHistoryRows([model = QPointer(context().model)](const CameraActionExecution& execution) {
        if (model)
            model->navigate(AutomationDestination(execution));
    });
    m_panel->addWidget(m_rows);
    body->addWidget(m_panel);
    updateBody();
}

void AutomationActivitySection::updateBody()
{
    const auto& history = context().catalog->history();
    m_rows->setHistory(history, context().cameras);
    m_empty->setVisible(history.isEmpty());
    m_panel->setVisible(!history.isEmpty());
}

} // namespace orlentis
