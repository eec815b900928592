#include "OrlentisDesign/WorkspaceGrid.h"

#include <cmath>

namespace orlentis {

std::vector<WorkspaceGridItem> workspaceGridColumns(qreal minimum, qreal spacing)
{
    return {WorkspaceGridItem{WorkspaceGridItem::Kind::adaptive, minimum, std::numeric_limits<qreal>::infinity(),
                              spacing}};
}

WorkspaceGrid::WorkspaceGrid(std::vector<WorkspaceGridItem> columns, Qt::Alignment alignment,
                             std::optional<int> spacing, QWidget* parent)
    : ArrangedWidget(parent)
    , m_columns(std::move(columns))
    , m_alignment(alignment)
    , m_spacing(spacing.value_or(kDefaultRowSpacing))
{
    setObjectName(QStringLiteral("workspaceGrid"));
    if (m_columns.empty())
        m_columns = workspaceGridColumns(0, 8);
}

void WorkspaceGrid::addWidget(QWidget* cell)
{
    cell->setParent(this);
    cell->show();
    m_cells << cell;
    rearrange();
}

void WorkspaceGrid::setCells(const QList<QWidget*>& cells)
{
    if (cells == m_cells)
        return;
    for (QWidget* cell : std::as_const(m_cells)) {
        if (!cells.contains(cell))
            cell->hide();
    }
    for (QWidget* cell : cells) {
        if (cell->parentWidget() != this)
            cell->setParent(this);
        cell->show();
    }
    m_cells = cells;
    rearrange();
}

int WorkspaceGrid::adaptiveColumnCount(qreal width, qreal minimum, qreal spacing)
{
    if (minimum + spacing <= 0)
        return 1;
    // Never fewer than one column, however narrow the width.
    return std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
}

std::vector<qreal> WorkspaceGrid::columnWidths(int width) const
{
    std::vector<qreal> widths;
    if (m_columns.size() == 1 && m_columns.front().kind == WorkspaceGridItem::Kind::adaptive) {
        const WorkspaceGridItem& item = m_columns.front();
        const int count = adaptiveColumnCount(width, item.minimum, item.spacing);
        qreal each = (width - (count - 1) * item.spacing) / count;
        each = std::min(each, item.maximum);
        widths.assign(count, std::max<qreal>(each, 0));
        return widths;
    }
    // Fixed columns keep their width; flexible ones share what is left within their bounds.
    qreal left = width;
    int flexible = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const auto& c = m_columns[i];
        if (i + 1 < m_columns.size())
            left -= c.spacing;
        if (c.kind == WorkspaceGridItem::Kind::fixed)
            left -= c.minimum;
        else
            ++flexible;
    }
    const qreal share = flexible > 0 ? std::max<qreal>(0, left / flexible) : 0;
    for (const auto& c : m_columns)
        widths.push_back(c.kind == WorkspaceGridItem::Kind::fixed ? c.minimum : std::clamp(share, c.minimum, c.maximum));
    return widths;
}

int WorkspaceGrid::idealWidth() const
{
    int widest = 0;
    for (QWidget* cell : m_cells)
        widest = std::max(widest, cell->sizeHint().width());
    const auto& first = m_columns.front();
    const int columns = std::max<int>(1, std::min<int>(int(m_cells.size()), 3));
    return int(std::max<qreal>(widest, first.minimum) * columns + first.spacing * (columns - 1));
}

int WorkspaceGrid::minimumWidth() const
{
    return 0;
}

int WorkspaceGrid::arrange(int width, bool apply) const
{
    const std::vector<qreal> widths = columnWidths(width);
    const int count = int(widths.size());
    std::vector<qreal> xs(count, 0);
    for (int i = 1; i < count; ++i) {
        const qreal spacing = m_columns.size() == 1 ? m_columns.front().spacing : m_columns[i - 1].spacing;
        xs[i] = xs[i - 1] + widths[i - 1] + spacing;
    }
    int y = 0;
    for (int start = 0; start < m_cells.size(); start += count) {
        const int end = std::min<int>(int(m_cells.size()), start + count);
        int rowH = 0;
        for (int i = start; i < end; ++i)
            rowH = std::max(rowH, heightOf(m_cells[i], int(widths[i - start])));
        if (apply) {
            for (int i = start; i < end; ++i) {
                QWidget* cell = m_cells[i];
                const int column = i - start;
                const int colW = int(std::round(xs[column] + widths[column])) - int(std::round(xs[column]));
                const int w = std::min(colW, cell->maximumWidth());
                const int h = std::min(heightOf(cell, w), rowH);
                int x = int(std::round(xs[column]));
                if (m_alignment & Qt::AlignHCenter)
                    x += (colW - w) / 2;
                else if (m_alignment & (Qt::AlignRight | Qt::AlignTrailing))
                    x += colW - w;
                // Centred in its row unless the grid says top or bottom.
                int top = y + (rowH - h) / 2;
                if (m_alignment & Qt::AlignTop)
                    top = y;
                else if (m_alignment & Qt::AlignBottom)
                    top = y + rowH - h;
                cell->setGeometry(x, top, w, h);
            }
        }
        y += rowH + m_spacing;
    }
    return m_cells.isEmpty() ? 0 : y - m_spacing;
}

} // namespace orlentis
