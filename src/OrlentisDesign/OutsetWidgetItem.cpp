#include "OrlentisDesign/OutsetWidgetItem.h"

#include <QVariant>
#include <QWidget>

namespace orlentis {

OutsetWidgetItem::OutsetWidgetItem(QWidget* widget, int outset)
    : QWidgetItem(widget)
    , m_outset(outset)
{
}

QSize OutsetWidgetItem::sizeHint() const
{
    return QWidgetItem::sizeHint() - QSize(2 * m_outset, 0);
}

QSize OutsetWidgetItem::minimumSize() const
{
    const QSize s = QWidgetItem::minimumSize();
    return {std::max(0, s.width() - 2 * m_outset), s.height()};
}

QSize OutsetWidgetItem::maximumSize() const
{
    const QSize s = QWidgetItem::maximumSize();
    return {s.width() >= QWIDGETSIZE_MAX ? s.width() : std::max(0, s.width() - 2 * m_outset), s.height()};
}

int OutsetWidgetItem::heightForWidth(int width) const
{
    return QWidgetItem::heightForWidth(width + 2 * m_outset);
}

void OutsetWidgetItem::setGeometry(const QRect& rect)
{
    QWidgetItem::setGeometry(rect.adjusted(-m_outset, 0, m_outset, 0));
}

int OutsetWidgetItem::outsetOf(const QWidget* widget)
{
    return widget ? widget->property("orlentisOutset").toInt() : 0;
}

void OutsetWidgetItem::add(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment)
{
    const int outset = outsetOf(widget);
    if (outset <= 0) {
        layout->addWidget(widget, 0, alignment);
        return;
    }
    QWidget* parent = layout->parentWidget();
    if (parent && widget->parentWidget() != parent) {
        const bool hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
        widget->setParent(parent);
        if (!hidden)
            widget->show();
    }
    auto* item = new OutsetWidgetItem(widget, outset);
    item->setAlignment(alignment);
    layout->addItem(item);
}

} // namespace orlentis
