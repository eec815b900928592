#pragma once

#include <QWidget>

class QLabel;

namespace orlentis {

// Base of the kit's containers that choose between arrangements by width (across or stacked) or
// size their children by height-for-width. A subclass implements arrange(): it computes the
// height for a width and, when asked, moves its children there. Layout requests of the children,
// font and appearance changes all lead to a new arrangement.
class ArrangedWidget : public QWidget {
    Q_OBJECT
public:
    explicit ArrangedWidget(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The widest the content wants to be (every text on one line, everything across).
    virtual int idealWidth() const = 0;

protected:
    // Returns the height that `width` needs; moves the children only when `apply` is true.
    virtual int arrange(int width, bool apply) const = 0;
    // The smallest width the content can take.
    virtual int minimumWidth() const { return 0; }

    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void rearrange();

    // Helpers for subclasses.
    static int heightOf(const QWidget* child, int width);
    // A child's size as a layout would give it: its hint, held within its minimum and maximum.
    static QSize preferredSize(const QWidget* child);
    static int idealTextWidth(const QLabel* label);
};

} // namespace orlentis
