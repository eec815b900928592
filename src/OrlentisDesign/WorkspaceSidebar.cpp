#include "OrlentisDesign/WorkspaceSidebar.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspaceMetrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orlentis {

WorkspaceSidebarRow::WorkspaceSidebarRow(const WorkspaceNavigationItem& item, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setObjectName(QStringLiteral("sidebarRow"));
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(item.title);
    // One section of several: read as a radio button, chosen while it is the section shown.
    ChoiceAccessible::adopt(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QFont WorkspaceSidebarRow::rowFont() const
{
    return Appearance::font(TextStyle::subheadline, font(), isChecked() ? QFont::DemiBold : QFont::Normal);
}

QSize WorkspaceSidebarRow::sizeHint() const
{
    const QFont f = Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
    const QFontMetrics fm(f);
    const int glyph = int(std::round(SymbolIcon::sizeForFont(f)));
    const int content = std::max(fm.height(), glyph);
    return {kHorizontalInset * 2 + kSymbolFrame + kSpacing + Appearance::textWidth(f, m_item.title),
            content + 2 * kVerticalInset};
}

QSize WorkspaceSidebarRow::minimumSizeHint() const
{
    return {kHorizontalInset * 2 + kSymbolFrame, sizeHint().height()};
}

bool WorkspaceSidebarRow::hitButton(const QPoint& pos) const
{
    return ContinuousShape::roundedRect(rect(), kCornerRadius).contains(pos);
}

void WorkspaceSidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& look = Appearance::shared();
    const bool selected = isChecked();
    if (selected) {
        QColor fill = LibraryPalette::accent();
        fill.setAlphaF(0.1f);
        p.fillPath(ContinuousShape::roundedRect(rect(), kCornerRadius), fill);
    }
    if (hasFocus()) {
        // Tab stops on the rows: without a ring the focus is on a row no one can see.
        QColor ring = LibraryPalette::accent();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1.5));
        p.drawPath(ContinuousShape::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius));
    }
    QColor fg = selected ? LibraryPalette::accent() : look.foreground(Foreground::primary);
    if (isDown())
        fg.setAlphaF(fg.alphaF() * 0.6f);

    const QFont f = rowFont();
    const QFontMetrics fm(f);
    const qreal glyph = std::round(SymbolIcon::sizeForFont(f));
    const QRectF content = QRectF(rect()).adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset);
    SymbolIcon::paint(p, QRectF(content.left() + (kSymbolFrame - glyph) / 2, content.center().y() - glyph / 2, glyph, glyph),
                      m_item.symbol, fg, selected ? QFont::DemiBold : QFont::Normal);

    qreal right = content.right();
    if (m_item.showsCount()) {
        QFont countFont = Appearance::font(TextStyle::caption, font());
        const QString count = QString::number(*m_item.count);
        const QFontMetrics cfm(countFont);
        const int w = Appearance::textWidth(countFont, count);
        p.setFont(countFont);
        p.setPen(look.foreground(Foreground::secondary));
        p.drawText(QRectF(right - w, content.top(), w, content.height()), Qt::AlignRight | Qt::AlignVCenter, count);
        right -= w + kSpacing;
    }
    const qreal textX = content.left() + kSymbolFrame + kSpacing;
    p.setFont(f);
    p.setPen(fg);
    const QString title = Appearance::elided(f, m_item.title, Qt::ElideRight, int(std::max<qreal>(0, right - textX)));
    p.drawText(QRectF(textX, content.top(), right - textX, content.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

WorkspaceSidebar::WorkspaceSidebar(const QString& title, const QString& symbol, QList<WorkspaceNavigationItem> items,
                                   QVariant selection, std::function<void(const QVariant&)> onSelect, QWidget* footer,
                                   QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selection(std::move(selection))
    , m_onSelect(std::move(onSelect))
    , m_footer(footer)
{
    setObjectName(QStringLiteral("workspaceSidebar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    outer->setSpacing(kSpacing);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setAccessibleName(title);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 10, 10, 0);
    headerLayout->setSpacing(10);
    headerLayout->addWidget(new WorkspaceIcon(symbol, LibraryPalette::accent(), kHeaderIconSize, header));
    auto* name = new DesignLabel(title, TextStyle::headline, header);
    name->setObjectName(QStringLiteral("sidebarTitle"));
    name->setHeading(true);
    headerLayout->addWidget(name, 1);
    outer->addWidget(header);

    // The rows sit in a group of their own, named by the workspace: the choice of its section.
    m_rowsHost = new QWidget(this);
    m_rowsHost->setObjectName(QStringLiteral("sidebarRows"));
    ChoiceAccessible::adoptGroup(*m_rowsHost, title);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setSpacing(kRowSpacing);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_rowsHost);
    // Spacers take no stack spacing in a box layout: the stack's two gaps around the flexible
    // space are added to its minimum here.
    outer->addSpacing(kMinimumFooterGap + kSpacing);
    outer->addStretch(1);
    if (m_footer) {
        m_footer->setParent(this);
        outer->addWidget(m_footer);
    }
    rebuildRows();
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QSize WorkspaceSidebar::sizeHint() const
{
    return {WorkspaceMetrics::sidebarWidth, QWidget::sizeHint().height()};
}

void WorkspaceSidebar::setItems(QList<WorkspaceNavigationItem> items)
{
    m_items = std::move(items);
    rebuildRows();
}

void WorkspaceSidebar::setSelection(const QVariant& selection)
{
    m_selection = selection;
    for (WorkspaceSidebarRow* row : m_rows) {
        row->setChecked(row->item().id == m_selection);
        row->updateGeometry();
    }
}

void WorkspaceSidebar::rebuildRows()
{
    // Retired from the event loop: the press that led here may still be on the stack of one of them.
    for (auto* row : std::as_const(m_rows))
        retireWidget(row);
    m_rows.clear();
    for (const WorkspaceNavigationItem& item : m_items) {
        auto* row = new WorkspaceSidebarRow(item, item.id == m_selection, m_rowsHost);
        connect(row, &QAbstractButton::clicked, this, [this, id = item.id] {
            if (m_onSelect)
                m_onSelect(id);
            Q_EMIT selected(id);
        });
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
}

void WorkspaceSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor background = LibraryPalette::surface(Appearance::shared().colorScheme());
    background.setAlphaF(float(kBackgroundOpacity));
    p.fillRect(rect(), background);
    QColor hairline = Appearance::shared().foreground(Foreground::primary);
    hairline.setAlphaF(0.06f);
    p.fillRect(QRect(width() - 1, 0, 1, height()), hairline);
}

} // namespace orlentis
