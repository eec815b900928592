#include "OrlentisDesign/SectionedWorkspace.h"

#include "OrlentisDesign/WorkspaceMetrics.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"

#include <QEvent>

namespace orlentis {

SectionedWorkspace::SectionedWorkspace(WorkspaceSidebar* sidebar, WorkspaceSectionBar* sectionBar, QWidget* content,
                                       QWidget* parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_sectionBar(sectionBar)
    , m_content(content)
{
    for (QWidget* w : {static_cast<QWidget*>(m_sidebar), static_cast<QWidget*>(m_sectionBar), m_content})
        w->setParent(this);
    relayout();
}

bool SectionedWorkspace::showsSidebar() const
{
    return WorkspaceMetrics::usesSidebar(width());
}

void SectionedWorkspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool SectionedWorkspace::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void SectionedWorkspace::relayout()
{
    const int w = width();
    const int h = height();
    if (showsSidebar()) {
        m_sectionBar->hide();
        m_sidebar->show();
        m_sidebar->setGeometry(0, 0, WorkspaceMetrics::sidebarWidth, h);
        m_content->setGeometry(WorkspaceMetrics::sidebarWidth, 0, w - WorkspaceMetrics::sidebarWidth, h);
    } else {
        m_sidebar->hide();
        m_sectionBar->show();
        const int barHeight = m_sectionBar->sizeHint().height();
        m_sectionBar->setGeometry(0, 0, w, barHeight);
        m_content->setGeometry(0, barHeight, w, std::max(0, h - barHeight));
    }
}

} // namespace orlentis
