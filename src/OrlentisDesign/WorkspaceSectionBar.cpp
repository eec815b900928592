#include "OrlentisDesign/WorkspaceSectionBar.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WidgetRetirement.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace orlentis {

WorkspaceSectionChip::WorkspaceSectionChip(const WorkspaceNavigationItem& item, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("sectionChip"));
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(item.title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QFont WorkspaceSectionChip::chipFont() const
{
    return Appearance::font(TextStyle::subheadline, font(), QFont::Medium);
}

int WorkspaceSectionChip::widthWithSymbol() const
{
    const QFont f = chipFont();
    const int glyph = int(std::round(SymbolIcon::sizeForFont(f)));
    return 2 * kHorizontalInset + glyph + kIconSpacing + Appearance::textWidth(f, m_item.title);
}

QSize WorkspaceSectionChip::sizeHint() const
{
    const QFont f = chipFont();
    const QFontMetrics fm(f);
    const int glyph = int(std::round(SymbolIcon::sizeForFont(f)));
    const int width = m_showsSymbol ? widthWithSymbol() : 2 * kHorizontalInset + Appearance::textWidth(f, m_item.title);
    return {width, 2 * kVerticalInset + std::max(glyph, fm.height())};
}

void WorkspaceSectionChip::setShowsSymbol(bool shows)
{
    if (shows == m_showsSymbol)
        return;
    m_showsSymbol = shows;
    updateGeometry();
    update();
}

void WorkspaceSectionChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        QColor fill = LibraryPalette::accent();
        fill.setAlphaF(0.12f);
        p.fillPath(ContinuousShape::capsule(rect()), fill);
    }
    if (hasFocus()) {
        // As the sidebar's rows: a chip Tab stops on shows it.
        QColor ring = LibraryPalette::accent();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1.5));
        p.drawPath(ContinuousShape::capsule(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }
    QColor fg = selected ? LibraryPalette::accent() : Appearance::shared().foreground(Foreground::secondary);
    if (isDown())
        fg.setAlphaF(fg.alphaF() * 0.6f);
    const QFont f = chipFont();
    const qreal glyph = std::round(SymbolIcon::sizeForFont(f));
    const qreal x = kHorizontalInset;
    if (m_showsSymbol)
        SymbolIcon::paint(p, QRectF(x, (height() - glyph) / 2, glyph, glyph), m_item.symbol, fg, QFont::Medium);
    p.setFont(f);
    p.setPen(fg);
    const qreal textX = m_showsSymbol ? x + glyph + kIconSpacing : x;
    p.drawText(QRectF(textX, 0, width() - textX, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_item.title);
}

WorkspaceSectionBar::WorkspaceSectionBar(QList<WorkspaceNavigationItem> items, QVariant selection,
                                         std::function<void(const QVariant&)> onSelect, QWidget* parent)
    : QScrollArea(parent)
    , m_items(std::move(items))
    , m_selection(std::move(selection))
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("workspaceSectionBar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_strip);
    m_layout->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
    m_layout->setSpacing(kSpacing);
    setWidget(m_strip);
    viewport()->setAutoFillBackground(false);
    rebuildChips();
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        viewport()->update();
        fitChips();
        updateGeometry();
    });
}

void WorkspaceSectionBar::setItems(QList<WorkspaceNavigationItem> items)
{
    m_items = std::move(items);
    rebuildChips();
}

void WorkspaceSectionBar::setSelection(const QVariant& selection)
{
    m_selection = selection;
    for (WorkspaceSectionChip* chip : m_chips)
        chip->setChecked(chip->item().id == m_selection);
}

void WorkspaceSectionBar::rebuildChips()
{
    // Retired from the event loop: the press that led here may still be on the stack of one of them.
    for (WorkspaceSectionChip* chip : std::as_const(m_chips))
        retireWidget(chip);
    m_chips.clear();
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (const WorkspaceNavigationItem& item : m_items) {
        auto* chip = new WorkspaceSectionChip(item, item.id == m_selection, m_strip);
        connect(chip, &QAbstractButton::clicked, this, [this, id = item.id] {
            if (m_onSelect)
                m_onSelect(id);
            Q_EMIT selected(id);
        });
        m_layout->addWidget(chip);
        m_chips << chip;
    }
    m_layout->addStretch(1);
    fitChips();
    updateGeometry();
}

void WorkspaceSectionBar::fitChips()
{
    // A narrow window fits more sections by their titles alone than with their symbols.
    int full = 2 * kHorizontalInset + kSpacing * std::max<int>(0, int(m_chips.size()) - 1);
    for (WorkspaceSectionChip* chip : std::as_const(m_chips))
        full += chip->widthWithSymbol();
    const bool symbols = full <= viewport()->width() || viewport()->width() <= 0;
    for (WorkspaceSectionChip* chip : std::as_const(m_chips))
        chip->setShowsSymbol(symbols);
}

void WorkspaceSectionBar::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitChips();
}

QSize WorkspaceSectionBar::sizeHint() const
{
    return {m_strip->sizeHint().width(), minimumSizeHint().height()};
}

QSize WorkspaceSectionBar::minimumSizeHint() const
{
    int chipHeight = 0;
    for (WorkspaceSectionChip* chip : m_chips)
        chipHeight = std::max(chipHeight, chip->sizeHint().height());
    if (chipHeight == 0) {
        // Without sections the bar keeps the height one chip would give it.
        WorkspaceSectionChip probe({QVariant(), QStringLiteral("X"), QStringLiteral("circle"), std::nullopt}, false);
        probe.setFont(font());
        chipHeight = probe.sizeHint().height();
    }
    return {0, chipHeight + 2 * kVerticalInset};
}

bool WorkspaceSectionBar::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QPainter p(viewport());
        QColor background = LibraryPalette::surface(Appearance::shared().colorScheme());
        background.setAlphaF(float(kBackgroundOpacity));
        p.fillRect(viewport()->rect(), background);
    }
    return QScrollArea::viewportEvent(event);
}

void WorkspaceSectionBar::wheelEvent(QWheelEvent* event)
{
    // A vertical wheel scrolls the strip sideways: it has no vertical extent to scroll.
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace orlentis
