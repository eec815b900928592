#pragma once

#include "OrlentisDesign/ArrangedWidget.h"

#include <QList>

#include <limits>
#include <optional>
#include <vector>

namespace orlentis {

// One column description of a grid. An adaptive item makes as many columns of at least `minimum`
// as fit, then shares the remaining width equally among them.
struct WorkspaceGridItem {
    enum class Kind { adaptive, flexible, fixed };
    Kind kind = Kind::adaptive;
    qreal minimum = 0;
    qreal maximum = std::numeric_limits<qreal>::infinity();
    // The distance to the next column.
    qreal spacing = 8;
};

// The columns card grids use: exactly one adaptive item.
std::vector<WorkspaceGridItem> workspaceGridColumns(qreal minimum, qreal spacing);

// Cards of a workspace page in rows of equal columns, filled from the leading edge. Rows are
// `spacing` apart (8 when absent); each cell's content sits in its column by `alignment`.
class WorkspaceGrid : public ArrangedWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultRowSpacing = 8;

    WorkspaceGrid(std::vector<WorkspaceGridItem> columns, Qt::Alignment alignment = Qt::AlignHCenter,
                  std::optional<int> spacing = std::nullopt, QWidget* parent = nullptr);

    void addWidget(QWidget* cell);
    // Shows exactly `cells`, in this order: cells it holds keep their widget and move, new ones are
    // adopted. Cells left out are hidden and handed back to the caller, who keeps or retires them.
    void setCells(const QList<QWidget*>& cells);
    QList<QWidget*> cells() const { return m_cells; }

    // The columns' widths at `width`.
    std::vector<qreal> columnWidths(int width) const;
    static int adaptiveColumnCount(qreal width, qreal minimum, qreal spacing);

    int idealWidth() const override;

protected:
    int arrange(int width, bool apply) const override;
    int minimumWidth() const override;

private:
    std::vector<WorkspaceGridItem> m_columns;
    Qt::Alignment m_alignment;
    int m_spacing;
    QList<QWidget*> m_cells;
};

} // namespace orlentis
