// A multi-line field and a long list, from the keyboard: Tab leaves "What happened?" as it leaves
// every field and Escape leaves Send Logs to Support; in the group editor the row that holds the
// focus is always in view, so Space ticks a camera the person sees.
// The application as it ships, used through its windows (UserPathSupport.h).

#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// Whether the whole of `row` shows in the scroll area's viewport.
bool inView(const QScrollArea& list, const QWidget& row)
{
    const QRect shown(row.mapTo(list.viewport(), QPoint(0, 0)), row.size());
    return list.viewport()->rect().contains(shown);
}

} // namespace

TEST(UserPath, TabLeavesWhatHappenedAndEscapeLeavesSendLogsToSupport)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
    ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Support"), shell.window().currentPage())));
    ASSERT_TRUE(shell.click(QStringLiteral("sendLogsRow")));
    auto* editor = shell.waitFor<QPlainTextEdit>(QStringLiteral("descriptionEditor"));
    ASSERT_TRUE(editor);
    activate(&shell.window());
    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    QTest::keyClicks(editor, QStringLiteral("The porch camera stops"));
    QTest::keyClick(editor, Qt::Key_Tab);
    UserPathApp::settle();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("The porch camera stops")) << "Tab typed into the description";
    EXPECT_FALSE(editor->hasFocus()) << "Tab left the focus in the description";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    UserPathApp::settle();
    EXPECT_TRUE(editor->hasFocus()) << "Shift+Tab did not come back to the description";

    // Escape from inside the description goes back to Support, as the header's Support button does,
    // once the typed message is given up.
    QPointer<QPlainTextEdit> held(editor);
    editor->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(editor, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = qobject_cast<QMessageBox*>(UserPathApp::find(QStringLiteral("sendSupport.discardAlert")));
        return question != nullptr;
    })) << "Escape did not ask about the typed message";
    ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
    EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); })) << "Escape did not leave Send Logs to Support";
    EXPECT_TRUE(UserPathApp::waitFor(QStringLiteral("supportPane"))) << "Escape did not go back to Support";
}

TEST(UserPath, TheGroupEditorKeepsTheRowThatHoldsTheFocusInView)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    for (int index = 0; index < 40; ++index) {
        ASSERT_TRUE(finished(shell.app().cameraCatalog().upsert(
            rtspCamera(QStringLiteral("Camera %1").arg(index + 1, 2, 10, QLatin1Char('0')),
                       QStringLiteral("rtsp://127.0.0.1:9/camera-%1").arg(index)))));
    }
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::group));
    auto* list = shell.waitFor<QScrollArea>(QStringLiteral("group-cameras"));
    ASSERT_TRUE(list);
    QWidget* dialog = list->window();
    activate(dialog);
    QList<QAbstractButton*> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows.clear();
        for (QAbstractButton* row : list->findChildren<QAbstractButton*>()) {
            if (row->objectName().startsWith(QLatin1String("group-camera-")) && row->isVisible())
                rows.append(row);
        }
        return rows.size() == 40;
    }));
    const auto focusedRow = [&]() -> QAbstractButton* {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return rows.contains(focused) ? focused : nullptr;
    };
    rows.first()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return rows.first()->hasFocus(); }));

    // Page Down and Page Up move the focus a page of rows, with the list.
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QAbstractButton* before = focusedRow();
        ASSERT_TRUE(before);
        QTest::keyClick(before, key);
        UserPathApp::settle();
        QAbstractButton* after = focusedRow();
        ASSERT_TRUE(after) << "the focus left the list";
        EXPECT_NE(after, before) << "Page Up or Down left the focus where it was";
        EXPECT_TRUE(inView(*list, *after)) << after->accessibleName().toStdString() << " is out of view";
    }

    // Shift+Tab from the buttons comes back to a row of the list, scrolled into view.
    rows.first()->setFocus(Qt::TabFocusReason);
    UserPathApp::settle();
    ASSERT_TRUE(inView(*list, *rows.first()));
    QWidget* save = UserPathApp::find(QStringLiteral("group-save"), dialog);
    ASSERT_TRUE(save);
    save->setFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 4 && !focusedRow(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        UserPathApp::settle();
    }
    QAbstractButton* reached = focusedRow();
    ASSERT_TRUE(reached) << "Shift+Tab never reached the list";
    EXPECT_TRUE(inView(*list, *reached)) << "Shift+Tab landed on a row out of view";
    // Space ticks the camera the person sees.
    QTest::keyClick(reached, Qt::Key_Space);
    UserPathApp::settle();
    EXPECT_TRUE(reached->isChecked());
    EXPECT_TRUE(inView(*list, *reached));
    dialog->close();
}
