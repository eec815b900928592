// As a person would: a Rhombus camera and a UniFi Protect camera saved in one run of the
// application play from the library in the next, with no setup page opened in between.

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "Support/TestCamera.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kOrganizationID(QStringLiteral("{0b9f6c1e-52a4-4d3b-9a7e-1f2c3d4e5f60}"));
const QUuid kSystemID(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
const QUuid kGateID(QStringLiteral("{3c2b1a09-8f7e-4d6c-9b5a-4a3b2c1d0e0f}"));
const QUuid kPorchID(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));

// The second run: nothing but the start-up has seen the saved cameras when the person plays them.
void playAfterRestart()
{
    pointRhombusAt(userPathValue(QStringLiteral("rhombusAPI")), userPathValue(QStringLiteral("rhombusCertificate")));
    UserPathApp app;
    for (const auto& [name, id] : {std::pair{QStringLiteral("Gate"), kGateID}, std::pair{QStringLiteral("Porch"), kPorchID}}) {
        LibraryLaunchCard* launch = cameraCard(name);
        ASSERT_TRUE(launch) << name.toStdString() << " is not in the library";
        QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
        QMainWindow* window = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            window = app.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, id);
            return window != nullptr;
        })) << name.toStdString() << " opened no window";
        window->resize(800, 500);
        EXPECT_TRUE(waitUntil([&] { return showsPicture(window); }, 40000)) << name.toStdString() << " shows no picture";
    }
    app.screenshot(QStringLiteral("saved-cameras-after-restart"));
}

} // namespace

TEST(UserPath, SavedRhombusAndProtectCamerasPlayFromTheLibraryAfterARestart)
{
    if (!userPathProcess())
        return;
    if (userPathPhase() == u"restart") {
        playAfterRestart();
        return;
    }

    // Rhombus: the API lists the camera with the link of its raw stream.
    RhombusAPIPeer api;
    ASSERT_TRUE(api.isValid());

    // Protect: the console, whose camera streams over RTSPS with the console's certificate.
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    TestCamera rtsps({QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--tls-cert"),
                      temporaryHome() + QStringLiteral("/console-a/cert.pem"), QStringLiteral("--tls-key"),
                      temporaryHome() + QStringLiteral("/console-a/key.pem")});
    ASSERT_NE(rtsps.port(), 0);
    console.rtspsPort = rtsps.port();

    // The first run ends where setup ends: the organization, the console and both cameras saved,
    // the console's certificate remembered at its first connection.
    {
        pointRhombusAt(api.baseURL(), RhombusAPIPeer::certificatePath());
        UserPathApp app;
        OrlentisApp& shell = app.app();
        UniFiProtectCertificatePins::shared()->pin(QStringLiteral("127.0.0.1"), console.port(), console.certificate->certificate);
        const auto organization = RhombusOrganizationRecord::make(kOrganizationID, QStringLiteral("Office"), QStringLiteral("rhombus-key"),
                                                                  RhombusRegion::unitedStates, std::nullopt, {}, {});
        const auto system = UniFiProtectSystemRecord::make(kSystemID, QStringLiteral("Console"), QStringLiteral("127.0.0.1"), console.port(),
                                                           QStringLiteral("admin"), QStringLiteral("secret"), QStringLiteral("key-1"),
                                                           std::nullopt, {}, {});
        RhombusCameraReference rhombus;
        rhombus.organizationID = kOrganizationID;
        rhombus.cameraUUID = QStringLiteral("gate");
        rhombus.cameraName = QStringLiteral("Gate");
        CameraRecord gate;
        gate.id = kGateID;
        gate.name = QStringLiteral("Gate");
        gate.kind = CameraConnectionKind::rhombus;
        gate.rhombus = RhombusCameraReference::make(rhombus);
        gate.endpoint = gate.rhombus->endpointString();
        UniFiProtectCameraReference protect;
        protect.systemID = kSystemID;
        protect.cameraID = QStringLiteral("cam1");
        protect.cameraName = QStringLiteral("Porch");
        CameraRecord porch;
        porch.id = kPorchID;
        porch.name = QStringLiteral("Porch");
        porch.kind = CameraConnectionKind::uniFiProtect;
        porch.uniFiProtect = protect;
        porch.endpoint = protect.endpointString();
        for (auto written : {shell.rhombusCatalog().upsert(organization), shell.uniFiSystemCatalog().upsert(system),
                             shell.cameraCatalog().upsert(gate), shell.cameraCatalog().upsert(porch)}) {
            ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
            ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
        }
        ASSERT_TRUE(app.quit());
    }

    EXPECT_TRUE(runUserPathPhase(QStringLiteral("restart"), {{QStringLiteral("rhombusAPI"), api.baseURL()},
                                                            {QStringLiteral("rhombusCertificate"), RhombusAPIPeer::certificatePath()}}));
}
