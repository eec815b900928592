#include "DesignTestSupport.h"

#include "OrlentisDesign/SectionedWorkspace.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceMetrics.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"

#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace orlentis {
namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(WorkspaceGridTest, AdaptiveColumnsFitTheWidth)
{
    EXPECT_EQ(workspaceGridColumns(270, 20).size(), 1u);
    struct Case {
        int width;
        int columns;
        qreal columnWidth;
    };
    for (auto c : {Case{560, 2, 270}, Case{559, 1, 559}, Case{850, 3, 270}, Case{849, 2, 414.5}, Case{100, 1, 100},
                   Case{1000, 3, 320}}) {
        WorkspaceGrid grid(workspaceGridColumns(270, 20), Qt::AlignHCenter, 0);
        const auto widths = grid.columnWidths(c.width);
        ASSERT_EQ(int(widths.size()), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(widths.front(), c.columnWidth) << c.width;
    }
}

TEST(WorkspaceGridTest, CellsFillRowsFromTheLeadingEdge)
{
    WorkspaceGrid grid(workspaceGridColumns(270, 20), Qt::AlignHCenter, 12);
    QList<QLabel*> cells;
    for (int i = 0; i < 3; ++i) {
        auto* cell = new QLabel(QStringLiteral("cell"));
        cell->setFixedHeight(50);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid.addWidget(cell);
        cells << cell;
    }
    grid.resize(560, grid.heightForWidth(560));
    grid.show();
    settle();
    EXPECT_EQ(cells[0]->geometry(), QRect(0, 0, 270, 50));
    EXPECT_EQ(cells[1]->geometry(), QRect(290, 0, 270, 50));
    EXPECT_EQ(cells[2]->geometry(), QRect(0, 62, 270, 50));
    EXPECT_EQ(grid.heightForWidth(560), 112);
    // One column below 560: each cell takes the whole width, rows stack.
    EXPECT_EQ(grid.heightForWidth(559), 3 * 50 + 2 * 12);
    // Without a spacing the framework's default distance applies; 0 puts rows edge to edge.
    WorkspaceGrid tight(workspaceGridColumns(270, 20), Qt::AlignHCenter, 0);
    WorkspaceGrid defaulted(workspaceGridColumns(270, 20), Qt::AlignHCenter, std::nullopt);
    for (auto* g : {&tight, &defaulted}) {
        for (int i = 0; i < 2; ++i) {
            auto* cell = new QLabel(QStringLiteral("x"));
            cell->setFixedHeight(40);
            g->addWidget(cell);
        }
    }
    EXPECT_EQ(tight.heightForWidth(300), 80);
    EXPECT_EQ(defaulted.heightForWidth(300), 80 + WorkspaceGrid::kDefaultRowSpacing);
}

// Cards of different heights in one row: centred by default, lined up at their tops when asked.
TEST(WorkspaceGridTest, ShorterCellsSitInTheirRowByTheVerticalAlignment)
{
    for (const auto& [alignment, shortTop] : {std::pair{Qt::Alignment(Qt::AlignHCenter), 25},
                                             std::pair{Qt::AlignHCenter | Qt::AlignTop, 0},
                                             std::pair{Qt::AlignHCenter | Qt::AlignBottom, 50}}) {
        WorkspaceGrid grid(workspaceGridColumns(270, 20), alignment, 12);
        auto* tall = new QLabel(QStringLiteral("tall"));
        tall->setFixedHeight(100);
        auto* low = new QLabel(QStringLiteral("short"));
        low->setFixedHeight(50);
        grid.addWidget(tall);
        grid.addWidget(low);
        grid.resize(560, grid.heightForWidth(560));
        grid.show();
        settle();
        EXPECT_EQ(tall->y(), 0);
        EXPECT_EQ(low->y(), shortTop) << int(alignment);
    }
}

TEST(WorkspacePageTest, ColumnWidthAndInsetFollowTheWindowWidth)
{
    struct Case {
        int width;
        int maxWidth;
        int inset;
        int column;
    };
    for (auto c : {Case{1000, 820, 32, 820}, Case{500, 820, 20, 460}, Case{599, 820, 20, 559}, Case{600, 820, 32, 536},
                   Case{30, 820, 20, 0}, Case{700, 2000, 32, 636}}) {
        EXPECT_EQ(WorkspacePage::insetFor(c.width), c.inset) << c.width;
        EXPECT_EQ(WorkspacePage::columnWidthFor(c.width, c.maxWidth), c.column) << c.width;
    }
}

TEST(WorkspacePageTest, ColumnIsCentredAndContentStaysAtItsLeadingEdge)
{
    WorkspacePage page(820);
    auto* narrow = new QLabel(QStringLiteral("short"));
    narrow->setFixedWidth(100);
    page.addWidget(narrow);
    auto* wide = new QLabel(QStringLiteral("wide"));
    page.addWidget(wide);
    page.resize(1000, 600);
    page.show();
    settle();
    EXPECT_EQ(page.column()->geometry().x(), 90);
    EXPECT_EQ(page.column()->width(), 820);
    EXPECT_EQ(page.column()->y(), 32);
    EXPECT_EQ(narrow->x(), 0);
    EXPECT_EQ(wide->width(), 820);
    EXPECT_EQ(wide->y() - narrow->geometry().bottom() - 1, WorkspacePage::kSpacing);

    page.resize(500, 600);
    settle();
    EXPECT_EQ(page.column()->x(), 20);
    EXPECT_EQ(page.column()->width(), 460);
}

TEST(WorkspacePageTest, PageTintsItsControlsWithTheAccent)
{
    WorkspacePage page(820);
    auto* child = new QLabel;
    page.addWidget(child);
    EXPECT_EQ(child->palette().color(QPalette::Highlight), LibraryPalette::accent());
}

TEST(SectionedWorkspaceTest, SidebarFromNineHundredSectionBarBelow)
{
    const QList<WorkspaceNavigationItem> items = {{1, QStringLiteral("General"), QStringLiteral("gearshape"), {}},
                                                  {2, QStringLiteral("Cameras"), QStringLiteral("video"), 3}};
    auto* sidebar = new WorkspaceSidebar(QStringLiteral("Settings"), QStringLiteral("gearshape"), items, 1, {});
    auto* bar = new WorkspaceSectionBar(items, 1, {});
    auto* content = new QWidget;
    SectionedWorkspace workspace(sidebar, bar, content);
    workspace.resize(900, 600);
    workspace.show();
    settle();
    EXPECT_TRUE(WorkspaceMetrics::usesSidebar(900));
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(sidebar->geometry(), QRect(0, 0, 218, 600));
    EXPECT_EQ(content->geometry(), QRect(218, 0, 682, 600));

    workspace.resize(899, 600);
    settle();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->width(), 899);
    EXPECT_EQ(content->y(), bar->height());
    EXPECT_EQ(content->width(), 899);
}

} // namespace
} // namespace orlentis
