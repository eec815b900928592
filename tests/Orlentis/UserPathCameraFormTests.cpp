// The new-camera form of the application as it ships, used as a person uses it (UserPathSupport.h):
// what counts as entered, what Connect and Add Camera say, and where the kind cards stay.

#include "UserPathSupport.h"

#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisSetupUI/OnvifDiscoveryView.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QList<QRect> cardPlaces(QWidget* window)
{
    QList<QRect> places;
    for (const CameraConnectionKind kind : kAllCameraConnectionKinds) {
        QWidget* card = UserPathApp::find(QStringLiteral("connectionKind.") + rawValue(kind));
        places.append(card ? QRect(card->mapTo(window, QPoint()), card->size()) : QRect());
    }
    return places;
}

} // namespace

// An untouched "Add a camera" page shows the example addresses as hints, offers neither Connect
// nor Add Camera (both say to enter the address), keeps its kind cards in place through every
// kind, and leaves without a question; once something is typed, Cancel asks.
TEST(UserPath, AnUntouchedNewCameraFormHoldsNothingAndLeavesWithoutAQuestion)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    CameraHomeView& window = shell.window();
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    auto* endpoint = UserPathApp::waitFor<QLineEdit>(QStringLiteral("camera.endpoint"));
    ASSERT_TRUE(endpoint);
    UserPathApp::settle(300);
    const QList<QRect> places = cardPlaces(&window);

    const struct {
        CameraConnectionKind kind;
        QString example;
        QString enter;
    } kinds[] = {
        {CameraConnectionKind::attached, {}, {}},
        {CameraConnectionKind::rtsp, CameraEditorModel::kRTSPPlaceholder, QStringLiteral("Enter the camera's RTSP address.")},
        {CameraConnectionKind::uniFiProtect, {}, {}},
        {CameraConnectionKind::attached, {}, {}},
        {CameraConnectionKind::rhombus, {}, {}},
        {CameraConnectionKind::onvif, CameraEditorModel::kONVIFPlaceholder, QStringLiteral("Enter the camera's address.")},
    };
    for (const auto& item : kinds) {
        SCOPED_TRACE(rawValue(item.kind).toStdString());
        ASSERT_TRUE(shell.click(QStringLiteral("connectionKind.") + rawValue(item.kind)));
        UserPathApp::settle(200);
        EXPECT_EQ(cardPlaces(&window), places) << "the kind cards stay under the pointer";
        if (item.example.isEmpty())
            continue;
        EXPECT_TRUE(endpoint->text().isEmpty());
        EXPECT_EQ(endpoint->placeholderText(), item.example);
        auto* save = UserPathApp::find(QStringLiteral("camera.save"));
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->toolTip(), item.enter);
    }
    auto* connect = qobject_cast<WorkspaceButton*>(UserPathApp::find(QStringLiteral("camera.connect")));
    ASSERT_TRUE(connect);
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_EQ(connect->accessibleDescription(), QStringLiteral("Enter the camera's address."));

    // The side panel's search on this empty network ends, saying so under one "Search Again".
    auto* discovery = UserPathApp::waitFor<OnvifDiscoveryView>(QStringLiteral("onvifDiscovery"));
    ASSERT_TRUE(discovery);
    ASSERT_TRUE(waitUntil([&] { return !discovery->isSearching(); }, OnvifDiscoveryView::kSearchingMs + 10000));
    UserPathApp::settle();
    EXPECT_EQ(discovery->emptyTitle(), QStringLiteral("No Cameras Found"));
    shell.screenshot(QStringLiteral("untouched-form"));

    ASSERT_TRUE(shell.click(QStringLiteral("camera.cancel")));
    EXPECT_EQ(window.alert(), nullptr) << "nothing was entered";
    EXPECT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("camera.endpoint")); }));

    // Typed, a refused user name turns Connect off with the field's sentence; Cancel now asks.
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.endpoint"), QStringLiteral("http://127.0.0.1:9/onvif/device_service")));
    ASSERT_TRUE(shell.type(QStringLiteral("camera.username"), QStringLiteral("ad\u202Emin")));
    connect = qobject_cast<WorkspaceButton*>(UserPathApp::find(QStringLiteral("camera.connect")));
    ASSERT_TRUE(connect);
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_EQ(connect->toolTip(), QStringLiteral("Correct the user name to connect."));
    ASSERT_TRUE(shell.click(QStringLiteral("camera.cancel")));
    QMessageBox* question = window.alert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->objectName(), QStringLiteral("discard-alert"));
    ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
    EXPECT_TRUE(waitUntil([&] { return !UserPathApp::find(QStringLiteral("camera.endpoint")); }));
}
