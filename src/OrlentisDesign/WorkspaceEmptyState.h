#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"

#include <functional>

namespace orlentis {

class DesignLabel;
class WorkspaceButton;
class WorkspaceIcon;

// The card that stands in for a list or section with nothing to show yet: an accent icon, a
// title, a message that wraps, and a prominent call to action when both its title and its action
// are given. Inset 32, at least 230 high, content at the leading edge and centred vertically.
class WorkspaceEmptyState : public LibraryCardSurface {
    Q_OBJECT
public:
    static constexpr int kInset = 32;
    static constexpr int kMinimumHeight = 230;
    static constexpr int kSpacing = 16;
    static constexpr int kIconSize = 56;

    WorkspaceEmptyState(const QString& title, const QString& message, const QString& symbol,
                        const QString& actionTitle = {}, std::function<void()> action = {}, QWidget* parent = nullptr);

    WorkspaceButton* actionButton() const { return m_button; }
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* messageLabel() const { return m_message; }

private:
    WorkspaceIcon* m_icon = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_message = nullptr;
    WorkspaceButton* m_button = nullptr;
    std::function<void()> m_action;
};

} // namespace orlentis
