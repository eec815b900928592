#include "OrlentisDesign/ScrollingColumnPage.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/LibraryPalette.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orlentis {

ScrollingColumnPage::ScrollingColumnPage(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    // No stop of its own in the tab order, where a screen reader met a page-sized unnamed frame:
    // Tab goes to the page's controls, and the page scrolls to the one that takes the focus.
    setFocusPolicy(Qt::NoFocus);

    m_canvas = new QWidget;
    m_column = new QWidget(m_canvas);
    m_layout = new QVBoxLayout(m_column);
    // No layout alignment: the column is always exactly as tall as its content at its width, and
    // an aligned layout would take its size-hint height instead, squeezing rows whose text wraps.
    m_column->installEventFilter(this);
    setWidget(m_canvas);
    viewport()->setAutoFillBackground(false);
    m_canvas->setAutoFillBackground(false);

    applyTint();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        applyTint();
        viewport()->update();
        relayout();
    });
}

ScrollingColumnPage::Placement ScrollingColumnPage::placement() const
{
    return {0, viewport()->width(), 0};
}

void ScrollingColumnPage::applyTint()
{
    // The page's tint: every control on it that uses the highlight or link colour is indigo.
    QPalette p = palette();
    p.setColor(QPalette::Highlight, LibraryPalette::accent());
    p.setColor(QPalette::Link, LibraryPalette::accent());
    setPalette(p);
}

void ScrollingColumnPage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool ScrollingColumnPage::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // The page background fills the whole window behind the column.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), LibraryPalette::background(Appearance::shared().colorScheme()));
    }
    return QScrollArea::viewportEvent(event);
}

bool ScrollingColumnPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}

void ScrollingColumnPage::relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    const Placement place = placement();
    m_layout->activate();
    const int columnHeight = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(place.width)
                                                           : m_layout->totalSizeHint().height();
    m_canvas->resize(viewport()->width(), columnHeight + 2 * place.verticalInset);
    m_column->setGeometry(place.x, place.verticalInset, place.width, columnHeight);
    m_relayingOut = false;
}

} // namespace orlentis
