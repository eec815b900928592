#pragma once

#include <QWidget>

namespace orlentis {

class WorkspaceSectionBar;
class WorkspaceSidebar;

// The host rule of a sectioned workspace: at 900 or wider, the sidebar (exactly 218 wide) beside
// the content; narrower, the section bar directly above the content. The content takes the rest.
class SectionedWorkspace : public QWidget {
    Q_OBJECT
public:
    SectionedWorkspace(WorkspaceSidebar* sidebar, WorkspaceSectionBar* sectionBar, QWidget* content,
                       QWidget* parent = nullptr);

    bool showsSidebar() const;
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    WorkspaceSidebar* m_sidebar;
    WorkspaceSectionBar* m_sectionBar;
    QWidget* m_content;
};

} // namespace orlentis
