#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QVBoxLayout>

namespace orlentis {

AutomationSectionPage::AutomationSectionPage(AutomationSectionContext context, QWidget* parent)
    : WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth, parent)
    , m_context(std::move(context))
{
}

void AutomationSectionPage::finishHeader()
{
    rebuildBody();
}

void AutomationSectionPage::refresh(const AutomationSectionContext& context)
{
    m_context = context;
    if (m_body)
        updateBody();
    else
        rebuildBody();
}

void AutomationSectionPage::updateBody()
{
    rebuildBody();
}

void AutomationSectionPage::rebuildBody()
{
    if (m_body) {
        contentLayout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("automation.sectionBody"));
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(WorkspacePage::kSpacing);
    fillBody(layout);
    addWidget(m_body);
    m_body->show();
}

} // namespace orlentis
