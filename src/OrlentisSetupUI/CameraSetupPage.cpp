#include "OrlentisSetupUI/CameraSetupPage.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisSetupUI/CameraSetupIconTile.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orlentis {

CameraSetupIntro::CameraSetupIntro(const QString& title, const QString& message, const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("setup.intro"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    layout->setSpacing(kSpacing);
    auto* tile = new CameraSetupIconTile(symbol, kTileSize, kTileRadius, kGlyphSize, this);
    tile->setGlyphWeight(QFont::Light);
    layout->addWidget(tile, 0, Qt::AlignLeft);
    m_title = new DesignLabel(title, TextStyle::title2, this);
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setWrapping(true);
    m_title->setHeading(true);
    m_title->setObjectName(QStringLiteral("setup.title"));
    layout->addWidget(m_title);
    m_message = new DesignLabel(message, TextStyle::subheadline, this);
    m_message->setForeground(Foreground::secondary);
    m_message->setWrapping(true);
    m_message->setObjectName(QStringLiteral("setup.message"));
    layout->addWidget(m_message);
}

CameraSetupPage::CameraSetupPage(const QString& title, const QString& message, const QString& symbol, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("setup.page"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);

    m_canvas = new QWidget;
    m_column = new QWidget(m_canvas);
    m_column->setObjectName(QStringLiteral("setup.column"));
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(kInset, kInset, kInset, kInset);
    m_layout->setSpacing(kHeadingSpacing);
    m_intro = new CameraSetupIntro(title, message, symbol, m_column);
    m_layout->addWidget(m_intro);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(kContentSpacing);
    m_layout->addLayout(m_content);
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

void CameraSetupPage::addWidget(QWidget* widget)
{
    m_content->addWidget(widget);
    relayout();
}

void CameraSetupPage::applyTint()
{
    QPalette p = palette();
    p.setColor(QPalette::Highlight, LibraryPalette::accent());
    p.setColor(QPalette::Link, LibraryPalette::accent());
    setPalette(p);
}

void CameraSetupPage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

bool CameraSetupPage::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), LibraryPalette::background(Appearance::shared().colorScheme()));
    }
    return QScrollArea::viewportEvent(event);
}

bool CameraSetupPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest)
        relayout();
    return QScrollArea::eventFilter(watched, event);
}

void CameraSetupPage::relayout()
{
    if (m_relayingOut)
        return;
    m_relayingOut = true;
    // The column's height is what its content needs at the width it really gets (wrapping texts
    // included), so it is measured in the viewport, whose width the scroll bar narrows.
    const int width = viewport()->width();
    const int columnWidth = columnWidthFor(width);
    m_layout->activate();
    const int columnHeight = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(columnWidth)
                                                           : m_layout->totalSizeHint().height();
    m_canvas->resize(width, columnHeight);
    m_column->setGeometry((width - columnWidth) / 2, 0, columnWidth, columnHeight);
    m_relayingOut = false;
}

} // namespace orlentis
