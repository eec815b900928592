#include "Orlentis/CameraEditorHostedPage.h"
#include "Orlentis/CameraHomeView.h"
#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"
#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditorUI/CameraEditorView.h"
#include "OrlentisEditorUI/ConnectionSection.h"
#include "OrlentisEditorUI/EditorTextField.h"
#include "OrlentisEditorUI/RevealingPasswordTextField.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "PlaceholderWorkspacePages.h"
#include "Support/TestCamera.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

void focus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Under Xvfb the steps can be looked at: ORLENTIS_SCREENSHOT_DIR names a folder for them.
void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(300); // children added meanwhile show once their posted events ran
    widget->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

void type(QLineEdit* field, const QString& text)
{
    focus(field, QEvent::FocusIn);
    field->selectAll();
    QTest::keyClicks(field, text);
    focus(field, QEvent::FocusOut);
}

class CameraEditorPageTest : public test::CatalogFixture {
protected:
    void TearDown() override
    {
        delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CatalogFixture::TearDown();
    }

    CameraHomeView* makeWindow()
    {
        CameraHomeView::Context context;
        context.model.cameras = &cameras;
        context.model.groups = &groups;
        context.model.folders = &folders;
        context.pages = test::placeholderWorkspacePages();
        context.pages.cameraEditor = [this](const CameraEditorPageInputs& inputs, QWidget* parent) -> HostedPage* {
            CameraEditorModel::Inputs services;
            services.catalog = &cameras;
            return new CameraEditorHostedPage(inputs, std::move(services), parent);
        };
        window = new CameraHomeView(std::move(context));
        window->show();
        return window;
    }

    CameraEditorView* editor() const
    {
        auto* page = qobject_cast<CameraEditorHostedPage*>(window->currentPage());
        return page ? page->view() : nullptr;
    }

    CameraSnapshotStore snapshots{test::temporaryHome() + "/cache/Orlentis/CameraSnapshots"};
    CameraSnapshotStore groupSnapshots{test::temporaryHome() + "/cache/Orlentis/GroupSnapshots"};
    CameraCatalog cameras{spaceStore(), &snapshots, clock};
    CameraGroupCatalog groups{spaceStore(), &groupSnapshots, clock};
    LibraryFolderCatalog folders{spaceStore()};
    QPointer<CameraHomeView> window;
};

TEST_F(CameraEditorPageTest, AddsAnRTSPCameraThatThenPlays)
{
    test::TestCamera server({QStringLiteral("--auth"), QStringLiteral("digest"), QStringLiteral("--audio"),
                             QStringLiteral("none")});
    ASSERT_NE(server.port(), 0);
    makeWindow();
    window->model().addCamera();
    CameraEditorView* view = editor();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(window->model().hasUnsavedChanges());

    view->kindPicker()->card(CameraConnectionKind::rtsp)->click();
    EXPECT_FALSE(window->model().hasUnsavedChanges()) << "a kind chosen is nothing entered";
    type(view->connectionSection()->usernameField()->field(), QStringLiteral("admin"));
    EXPECT_TRUE(window->model().hasUnsavedChanges()) << "a user name typed is an edit the window guards";
    view->findChild<WorkspaceButton*>(QStringLiteral("camera.cancel"))->click();
    QMessageBox* alert = window->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->objectName(), QStringLiteral("discard-alert"));
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == QStringLiteral("Keep Editing"))
            button->click();
    ASSERT_EQ(editor(), view) << "Keep Editing keeps the page and its edits";

    type(view->connectionSection()->endpointField(), server.url());
    type(view->connectionSection()->usernameField()->field(), QStringLiteral("admin"));
    type(view->connectionSection()->passwordField()->field(), QStringLiteral("secret"));
    QLineEdit* name = view->findChild<QLineEdit*>(QStringLiteral("camera.name"));
    ASSERT_NE(name, nullptr);
    type(name, QStringLiteral("Loading Dock"));
    auto* save = view->findChild<WorkspaceButton*>(QStringLiteral("camera.save"));
    ASSERT_TRUE(save->isEnabled());
    screenshot(window, QStringLiteral("editor-filled"));
    save->click();

    ASSERT_TRUE(test::waitUntil([&] { return cameras.cameras().size() == 1 && !editor(); }));
    const CameraRecord camera = cameras.cameras().front();
    EXPECT_EQ(camera.name, QStringLiteral("Loading Dock"));
    EXPECT_EQ(camera.kind, CameraConnectionKind::rtsp);
    EXPECT_EQ(camera.username, QStringLiteral("admin"));
    EXPECT_FALSE(window->model().hasUnsavedChanges());
    auto* list = window->findChild<QListWidget*>(QStringLiteral("libraryList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Loading Dock"));
    screenshot(window, QStringLiteral("library-after-save"));

    // Its window plays the camera with the stored credentials.
    QPointer<CameraPlaybackWindow> playback = new CameraPlaybackWindow(camera.id, cameras, nullptr, {});
    playback->show();
    ASSERT_TRUE(playback->playbackView());
    EXPECT_TRUE(test::waitUntil([&] { return playback->playbackView()->session().hasReceivedVideoFrame(); }, 30000));
    QTest::qWait(300);
    screenshot(playback, QStringLiteral("playback"));
    playback->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
