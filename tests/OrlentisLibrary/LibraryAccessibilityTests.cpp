// What assistive technology reads of the library's pickers: the group editor's camera rows say
// whether a camera is in the group, and the Move sheet's folder that cannot be chosen is disabled.

#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisLibrary/CameraGroupEditorView.h"
#include "OrlentisLibrary/LibraryFolderViews.h"
#include "Support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeySequence>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class LibraryAccessibilityTest : public CatalogFixture {
protected:
    LibraryFolderCatalog folders{spaceStore()};
    CameraGroupCatalog groups{spaceStore(), nullptr};
};

} // namespace

TEST_F(LibraryAccessibilityTest, GroupPickerRowsAreCheckBoxesThatKeepTheFocusWhenToggled)
{
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    const CameraRecord drive = rtspCamera(QStringLiteral("Drive"));
    CameraGroupEditorView editor(groups, {porch, drive}, std::nullopt, {});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    auto* row = editor.findChild<QToolButton*>(QStringLiteral("group-camera-") + nimbra::uuidText(porch.id));
    ASSERT_TRUE(row);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Porch"));
    EXPECT_TRUE(access->state().checkable);
    EXPECT_FALSE(access->state().checked);

    // Space on the focused row puts the camera in the group; the row stays, and keeps the focus.
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return row->hasFocus(); }));
    QTest::keyClick(row, Qt::Key_Space);
    QApplication::processEvents();
    auto* after = editor.findChild<QToolButton*>(QStringLiteral("group-camera-") + nimbra::uuidText(porch.id));
    ASSERT_EQ(after, row) << "the row was rebuilt";
    EXPECT_TRUE(row->hasFocus());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().checked);
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->state().checked);
}

// From the name, Tab goes to the first camera, not to the list around them; Up and Down walk the
// cameras and stop at the ends; Space ticks the focused one; Tab leaves the list for the buttons.
TEST_F(LibraryAccessibilityTest, TheGroupEditorsCamerasAreWalkedWithTheArrowKeys)
{
    const CameraRecord cameras[] = {rtspCamera(QStringLiteral("Porch")), rtspCamera(QStringLiteral("Drive")),
                                    rtspCamera(QStringLiteral("Gate"))};
    CameraGroupEditorView editor(groups, {cameras[0], cameras[1], cameras[2]}, std::nullopt, {});
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    const auto rowName = [](const CameraRecord& camera) { return QStringLiteral("group-camera-") + nimbra::uuidText(camera.id); };
    const auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName()
                      : QStringLiteral("(none)");
    };
    auto* name = editor.findChild<QWidget*>(QStringLiteral("group-name"));
    ASSERT_TRUE(name);
    name->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }));

    // In the list's order: Drive, Gate, Porch.
    const struct {
        Qt::Key key;
        QString focus;
    } steps[] = {{Qt::Key_Tab, rowName(cameras[1])},  {Qt::Key_Down, rowName(cameras[2])}, {Qt::Key_Down, rowName(cameras[0])},
                 {Qt::Key_Down, rowName(cameras[0])}, {Qt::Key_Up, rowName(cameras[2])},   {Qt::Key_Home, rowName(cameras[1])},
                 {Qt::Key_End, rowName(cameras[0])},  {Qt::Key_Up, rowName(cameras[2])}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_EQ(focused().toStdString(), step.focus.toStdString()) << "after " << QKeySequence(step.key).toString().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(editor.selectedCameraIDs(), QSet<QUuid>{cameras[2].id}) << "Space ticks the focused camera";
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Gate"));
    EXPECT_TRUE(row->state().checked);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(focused().startsWith(u"group-camera-")) << "each camera is a stop of its own, and the list none";
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(now)) << focused().toStdString() << " is no button";
}

TEST_F(LibraryAccessibilityTest, TheFolderThatCannotBeChosenInMoveFolderIsDisabled)
{
    const auto moved = folders.create(QStringLiteral("Garden"), LibraryItemKind::cameras, std::nullopt);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(folders.create(QStringLiteral("House"), LibraryItemKind::cameras, std::nullopt));
    LibraryMoveSheet sheet(folders, LibraryMoveRequest::forFolder(*moved));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sheet.folderList());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    const struct {
        QString name;
        bool disabled;
    } expected[] = {{QStringLiteral("Garden"), true}, {QStringLiteral("House"), false}};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), expected[i].name);
        EXPECT_EQ(bool(row->state().disabled), expected[i].disabled) << expected[i].name.toStdString();
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }

    // Into House: its own rows replace the list's, and are read afresh.
    sheet.folderList()->itemActivated(sheet.folderList()->item(1));
    EXPECT_EQ(list->childCount(), 0);
}
