#include "OrlentisAutomationUI/AutomationPlaceholderPage.h"

#include "OrlentisAutomation/AutomationWorkspaceModel.h"

#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"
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
    auto* header = new WorkspacePageHeader(title, subtitle, symbol, std::move(onBack), QStringLiteral("Back"));
    page->addWidget(header);
    // Escape goes Back, as on every page whose way out is Back.
    DialogKeys::install(*this, nullptr, header->backButton());
    if (!message.isEmpty())
        page->addWidget(new WorkspaceEmptyState(title, message, symbol));
    layout->addWidget(page);
}

} // namespace orlentis
