#pragma once

#include "OrlentisDesign/ScrollingColumnPage.h"

class QVBoxLayout;

namespace orlentis {

// A full-window workspace page: a vertically scrolling, centred column of at most `maxWidth` on the
// page background, inset 32 on every edge (20 in windows narrower than 600). Its top-level views
// stack 28 apart at the column's leading edge. The page tints its controls with the accent.
class WorkspacePage : public ScrollingColumnPage {
    Q_OBJECT
public:
    static constexpr int kInset = 32;
    static constexpr int kNarrowInset = 20;
    static constexpr int kNarrowWidth = 600;
    static constexpr int kSpacing = 28;

    explicit WorkspacePage(int maxWidth, QWidget* parent = nullptr);

    // Adds a top-level view to the column (rows that ask for an outset get it).
    void addWidget(QWidget* widget, Qt::Alignment alignment = {});
    QVBoxLayout* contentLayout() const { return columnLayout(); }

    void setMaxWidth(int maxWidth);
    int maxWidth() const { return m_maxWidth; }

    static int insetFor(int width) { return width < kNarrowWidth ? kNarrowInset : kInset; }
    static int columnWidthFor(int width, int maxWidth)
    {
        return std::max(0, std::min(width - 2 * insetFor(width), maxWidth));
    }

protected:
    Placement placement() const override;

private:
    int m_maxWidth;
};

} // namespace orlentis
