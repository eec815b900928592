#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace orlentis {

// The frame of a page that scrolls one column vertically on the library background: the column is
// exactly as tall as its content at the width it gets (wrapping texts included), and the page tints
// its controls with the accent. Where the column stands and how wide it is, each page decides.
class ScrollingColumnPage : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollingColumnPage(QWidget* parent = nullptr);

    QWidget* column() const { return m_column; }

protected:
    // The column's place on the canvas: its leading x, its width, and the room above and below it.
    struct Placement {
        int x = 0;
        int width = 0;
        int verticalInset = 0;
    };
    // By default the viewport's whole width.
    virtual Placement placement() const;

    QWidget* canvas() const { return m_canvas; }
    // The column's own layout; a page sets its margins and spacing.
    QVBoxLayout* columnLayout() const { return m_layout; }
    // Sizes the canvas and the column again; pages call it when their content or rule changes.
    void relayout();

    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTint();

    QWidget* m_canvas = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    bool m_relayingOut = false;
};

} // namespace orlentis
