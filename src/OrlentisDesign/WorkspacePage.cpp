#include "OrlentisDesign/WorkspacePage.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/OutsetWidgetItem.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orlentis {

WorkspacePage::WorkspacePage(int maxWidth, QWidget* parent)
    : QScrollArea(parent)
    , m_maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("workspacePage"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);

    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("workspacePageCanvas"));
    m_column = new QWidget(m_canvas);
    m_column->setObjectName(QStringLiteral("workspacePageColumn"));
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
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

void WorkspacePage::addWidget(QWidget* widget, Qt::Alignment alignment)
{
    OutsetWidgetItem::add(m_layout, widget, alignment);
    relayout();
}

void WorkspacePage::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    relayout();
}

void WorkspacePage::applyTint()
{
    // The page's tint: every control on it that uses the highlight or link colour is indigo.
    QPalette p = palette();
    p.setColor(QPalette::Highlight, LibraryPalette::accent());
    p.setColor(QPalette::Link, LibraryPalette::accent());
    setPalette(p);
}

void WorkspacePage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool WorkspacePage::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // The page background fills the whole window behind the column.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), LibraryPalette::background(Appearance::shared().colorScheme()));
    }
    return QScrollArea::viewportEvent(event);
}

bool WorkspacePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}

void WorkspacePage::relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    // W is the page's own width: the column stays centred in the window whether or not the
    // scroll bar shows (the inset leaves room for it).
    const int width = this->width();
    const int inset = insetFor(width);
    const int columnWidth = columnWidthFor(width, m_maxWidth);
    m_layout->activate();
    const int columnHeight = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(columnWidth)
                                                           : m_layout->totalSizeHint().height();
    const int canvasWidth = viewport()->width();
    const int x = std::max(0, (width - columnWidth) / 2);
    m_canvas->resize(canvasWidth, columnHeight + 2 * inset);
    m_column->setGeometry(x, inset, columnWidth, columnHeight);
    m_relayingOut = false;
}

} // namespace orlentis
