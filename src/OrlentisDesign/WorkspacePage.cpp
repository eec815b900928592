#include "OrlentisDesign/WorkspacePage.h"

#include "OrlentisDesign/OutsetWidgetItem.h"

#include <QVBoxLayout>

namespace orlentis {

WorkspacePage::WorkspacePage(int maxWidth, QWidget* parent)
    : ScrollingColumnPage(parent)
    , m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("workspacePage"));
    canvas()->setObjectName(QStringLiteral("workspacePageCanvas"));
    column()->setObjectName(QStringLiteral("workspacePageColumn"));
    columnLayout()->setContentsMargins(0, 0, 0, 0);
    columnLayout()->setSpacing(kSpacing);
}

void WorkspacePage::addWidget(QWidget* widget, Qt::Alignment alignment)
{
    OutsetWidgetItem::add(columnLayout(), widget, alignment);
    relayout();
}

void WorkspacePage::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    relayout();
}

ScrollingColumnPage::Placement WorkspacePage::placement() const
{
    // W is the page's own width: the column stays centred in the window whether or not the
    // scroll bar shows (the inset leaves room for it).
    const int width = this->width();
    const int columnWidth = columnWidthFor(width, m_maxWidth);
    return {std::max(0, (width - columnWidth) / 2), columnWidth, insetFor(width)};
}

} // namespace orlentis
