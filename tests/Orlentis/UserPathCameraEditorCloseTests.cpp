// As a person would: the camera editor, with a connect under way, closed every way a person closes
// it (Cancel, the window's close, Ctrl+W, quitting with it open). Its page goes without a word from
// its model reaching the widgets being torn down (the sanitized view tests run this too).

#include "UserPathSupport.h"

#include "Orlentis/ApplicationCommands.h"
#include "OrlentisEditorUI/CameraEditorView.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kCloseDeadline = 20000;

// Answers the unsaved-changes question with Discard Changes once it shows.
bool discardWhenAsked(UserPathApp& shell)
{
    QMessageBox* question = nullptr;
    if (!waitUntil([&] { return (question = shell.window().alert()) != nullptr; }, kCloseDeadline))
        return false;
    return answer(question, QStringLiteral("Discard Changes"));
}

} // namespace

TEST(UserPath, TheCameraEditorClosesEveryWayWithoutItsModelReachingTheGoingPage)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    const struct {
        const char* what;
        std::function<void()> close;
        // Whether the application quits with it.
        bool quits = false;
    } ways[] = {
        {"Cancel",
         [&] {
             ASSERT_TRUE(pressFromKeyboard(QStringLiteral("camera.cancel"), shell.window().currentPage()));
             ASSERT_TRUE(discardWhenAsked(shell));
         }},
        {"Ctrl+W",
         [&] {
             activate(&shell.window());
             pressInWindow(shell.window(), QKeyCombination(Qt::ControlModifier, Qt::Key_W));
             UserPathApp::settle(200);
             // The library window has no Ctrl+W of its own: the editor stays, and Cancel closes it.
             if (UserPathApp::find(QStringLiteral("camera-editor-page"))) {
                 ASSERT_TRUE(shell.click(QStringLiteral("camera.cancel"), shell.window().currentPage()));
                 ASSERT_TRUE(discardWhenAsked(shell));
             } else if (shell.window().alert()) {
                 ASSERT_TRUE(discardWhenAsked(shell));
             }
         }},
        {"the window's close",
         [&] {
             // The window goes with its page. A camera's window stays open meanwhile: closing the
             // last window would quit.
             QPointer<QMainWindow> other = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, QUuid::createUuid());
             ASSERT_TRUE(other);
             QPointer<QMainWindow> library = &shell.window();
             library->close();
             ASSERT_TRUE(discardWhenAsked(shell));
             ASSERT_TRUE(waitUntil([&] { return !library || !library->isVisible(); }, kCloseDeadline));
             ASSERT_TRUE(shell.scenes().showLibraryWindow());
             other->close();
         }},
        {"quit with it open",
         [&] {
             shell.scenes().commands().quit()->trigger();
             ASSERT_TRUE(discardWhenAsked(shell));
             ASSERT_TRUE(waitUntil([&] { return shell.terminationAllowed(); }, kCloseDeadline));
         },
         true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(waitUntil([&] { return shell.window().isVisible(); }, kCloseDeadline));
        activate(&shell.window());
        ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.onvif")));
        // An address that never answers: the editor's connect is still running as it closes.
        ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("http://192.0.2.1:9/onvif/device_service")));
        auto* page = qobject_cast<CameraEditorView*>(UserPathApp::waitFor(QStringLiteral("camera-editor-page")));
        if (!page)
            page = shell.window().findChild<CameraEditorView*>();
        ASSERT_TRUE(page);
        QPointer<CameraEditorView> editor = page;
        UserPathApp::settle(200);

        ASSERT_NO_FATAL_FAILURE(way.close());
        if (way.quits) {
            EXPECT_TRUE(shell.terminationAllowed());
            break;
        }
        EXPECT_TRUE(waitUntil([&] { return !editor; }, kCloseDeadline)) << "the editor's page stayed";
        UserPathApp::settle(200);
    }
}
