#include "OrlentisAutomationUI/AutomationPlaceholderPage.h"

#include "OrlentisAutomation/AutomationWorkspaceModel.h"

#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"

#include <QVBoxLayout>

namespace orlentis {

AutomationPlaceholderPage::AutomationPlaceholderPage(const QString& objectName, const QString& title,
                                                     const QString& subtitle, const QString& symbol,
                                                     const QString& message, std::function<void()> onBack,
                                                     QWidget* parent)
    : HostedPage(parent)
{
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth);
    page->addWidget(new WorkspacePageHeader(title, subtitle, symbol, std::move(onBack), QStringLiteral("Back")));
    if (!message.isEmpty())
        page->addWidget(new WorkspaceEmptyState(title, message, symbol));
    layout->addWidget(page);
}

} // namespace orlentis
