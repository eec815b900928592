// A name of the longest kind (200 user-perceived characters) is shortened where the library lists
// it in a sheet: the rows stay as wide as the sheet, with no horizontal scroll bar.

#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "Support/TestEnvironment.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class LibraryLongNameTest : public CatalogFixture {
protected:
    LibraryFolderCatalog folders{spaceStore()};
    CameraGroupCatalog groups{spaceStore(), nullptr};
};

const QString kLongestName = QStringLiteral("門").repeated(200);

// Whether any scroll area of the sheet scrolls sideways.
bool scrollsSideways(QWidget& sheet)
{
    for (QAbstractScrollArea* area : sheet.findChildren<QAbstractScrollArea*>()) {
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            return true;
    }
    return false;
}

} // namespace

TEST_F(LibraryLongNameTest, TheLongestNamesAreShortenedInTheGroupPickerAndMoveRows)
{
    const CameraRecord camera = rtspCamera(kLongestName);
    CameraGroupEditorView editor(groups, {camera}, std::nullopt, {});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QApplication::processEvents();
    EXPECT_FALSE(scrollsSideways(editor)) << "the group picker";
    EXPECT_LE(editor.width(), 1000);

    ASSERT_TRUE(folders.create(kLongestName, LibraryItemKind::cameras, std::nullopt));
    ASSERT_TRUE(folders.create(QStringLiteral("House"), LibraryItemKind::cameras, std::nullopt));
    LibraryMoveSheet sheet(folders, LibraryMoveRequest::forItem(camera.id, LibraryItemKind::cameras));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QApplication::processEvents();
    EXPECT_FALSE(scrollsSideways(sheet)) << "the Move rows";
    EXPECT_LE(sheet.width(), 1000);
    QListWidget* list = sheet.folderList();
    for (int row = 0; row < list->count(); ++row)
        EXPECT_LE(list->visualItemRect(list->item(row)).width(), list->viewport()->width());
    // Read whole by assistive technology.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(rows);
    QStringList names;
    for (int row = 0; row < rows->childCount(); ++row)
        names << rows->child(row)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(kLongestName));

    // Inside the long folder, the sheet's heading names it, shortened, beside Up One Level.
    const auto longest = std::find_if(names.cbegin(), names.cend(), [](const QString& name) { return name == kLongestName; });
    list->itemActivated(list->item(int(longest - names.cbegin())));
    QApplication::processEvents();
    auto* location = sheet.findChild<QWidget*>(QStringLiteral("location"));
    auto* up = sheet.findChild<QWidget*>(QStringLiteral("upOneLevel"));
    ASSERT_TRUE(location && up && up->isVisible());
    EXPECT_LE(sheet.width(), 1000) << "the heading widened the sheet";
    EXPECT_LE(location->minimumSizeHint().width(), location->width()) << "the heading is cut, not shortened";
    const QRect heading(location->mapTo(&sheet, QPoint()), location->size());
    const QRect button(up->mapTo(&sheet, QPoint()), up->size());
    EXPECT_TRUE(sheet.rect().contains(heading) && sheet.rect().contains(button)) << "cut at the sheet's edge";
    EXPECT_LE(heading.right(), button.left()) << "the heading runs under Up One Level";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(location)->text(QAccessible::Name), kLongestName);
}
