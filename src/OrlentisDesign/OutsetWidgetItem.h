#pragma once

#include <QBoxLayout>
#include <QWidgetItem>

namespace orlentis {

// A layout item that gives its widget `outset` pixels more on the leading and trailing sides than
// the layout column: rows whose hover highlight reaches beyond their text keep their text aligned
// with the rest of the column. The parent must leave that much room (a panel's inset does).
class OutsetWidgetItem : public QWidgetItem {
public:
    OutsetWidgetItem(QWidget* widget, int outset);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    // The outset a widget asks for (its "orlentisOutset" property), 0 for none.
    static int outsetOf(const QWidget* widget);
    // Adds `widget` to `layout`, through an OutsetWidgetItem when the widget asks for an outset.
    static void add(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment = {});

private:
    int m_outset;
};

} // namespace orlentis
