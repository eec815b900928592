#pragma once

#include <functional>

class QWidget;

namespace orlentis {

// The action through which a pane asks the workspace hosting it to focus its content. A workspace
// installs one on its own widget; a pane finds the nearest one up its parent chain. Without an
// installed action, calling does nothing. Used on the GUI thread.
class WorkspaceFocusAction {
public:
    WorkspaceFocusAction() = default;
    explicit WorkspaceFocusAction(std::function<void()> action)
        : m_action(std::move(action))
    {
    }

    void operator()() const
    {
        if (m_action)
            m_action();
    }

    static void install(QWidget* host, WorkspaceFocusAction action);
    // The action of the nearest host of `widget` (itself included), or the do-nothing action.
    static WorkspaceFocusAction of(const QWidget* widget);

private:
    std::function<void()> m_action;
};

// What a pane calls: runs the focus action of the workspace that hosts `pane`.
void focusWorkspaceContent(const QWidget* pane);

} // namespace orlentis
