#pragma once

#include "OrlentisDesign/ArrangedWidget.h"

#include <functional>

namespace orlentis {

class DesignLabel;
class WorkspaceButton;
class WorkspaceIcon;

// The heading of a workspace page: an optional back button, then a row of the accent icon (52)
// with the title (large title, bold) and subtitle, and the caller's actions at the trailing edge.
// When title block, gap and actions do not fit across, the actions move under the title block.
class WorkspacePageHeader : public ArrangedWidget {
    Q_OBJECT
public:
    static constexpr int kStackSpacing = 18;
    static constexpr int kRowSpacing = 24;
    static constexpr int kMinimumGap = 16;
    static constexpr int kIconSize = 52;
    static constexpr int kTitleSpacing = 16;
    static constexpr int kTextSpacing = 6;
    static constexpr int kBackMinimumHeight = 24;

    // `back` absent shows no back button; `actions` (may be null) is the caller's row of buttons.
    WorkspacePageHeader(const QString& title, const QString& subtitle, const QString& symbol,
                        std::function<void()> back = {}, const QString& backTitle = QStringLiteral("Back"),
                        QWidget* actions = nullptr, QWidget* parent = nullptr);

    WorkspaceButton* backButton() const { return m_back; }
    QWidget* actions() const { return m_actions; }
    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* subtitleLabel() const { return m_subtitle; }
    WorkspaceIcon* icon() const { return m_icon; }
    // Whether the actions stand beside the title block at `width` (else under it).
    bool fitsAcross(int width) const;

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    int idealTitleBlockWidth() const;
    int textHeight(int textWidth) const;

    std::function<void()> m_backAction;
    WorkspaceButton* m_back = nullptr;
    WorkspaceIcon* m_icon = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_subtitle = nullptr;
    QWidget* m_actions = nullptr;
};

} // namespace orlentis
