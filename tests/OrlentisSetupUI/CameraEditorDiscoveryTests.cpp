#include "OrlentisSetupUI/CameraEditorDiscovery.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/RhombusDiscoveryView.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"
#include "OrlentisSetupUI/UniFiProtectDiscoveryView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "SetupTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QCoro::Task<CameraSetupConnections::RhombusCameraLists> rhombusAnswer(CameraSetupConnections::RhombusCameraLists lists)
{
    co_return lists;
}

RhombusCameraCandidate gateCamera(const RhombusOrganizationRecord& org)
{
    RhombusCameraState state;
    state.uuid = QStringLiteral("gate");
    state.name = QStringLiteral("Gate");
    state.connectionStatus = QStringLiteral("GREEN");
    RhombusRawStream stream;
    stream.deviceUuid = state.uuid;
    stream.lanVideoUrl = QStringLiteral("https://10.0.0.9/live/gate");
    return RhombusCameraCandidate::make(org, state, stream, std::nullopt);
}

struct EditorFixture {
    ViewCatalogs catalogs;
    RhombusOrganizationRecord organization = RhombusOrganizationRecord::make(
        QUuid::createUuid(), QStringLiteral("Alpha"), QStringLiteral("k"), RhombusRegion::unitedStates, std::nullopt, {}, {});
    std::unique_ptr<CameraEditorModel> model;

    explicit EditorFixture(bool embedded)
    {
        EXPECT_TRUE(finished(catalogs.organizations.upsert(organization)));
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalogs.catalog;
        inputs.rhombusCatalog = &catalogs.organizations;
        inputs.uniFiSystemCatalog = &catalogs.systems;
        if (embedded)
            inputs.onClose = [](bool) {};
        const CameraSetupConnections::RhombusCameraLists lists{
            RhombusOrganizationCameraSnapshot{organization, {gateCamera(organization)}}};
        inputs.connections.rhombusCameras = [lists](QList<RhombusOrganizationRecord>, bool, bool) {
            return rhombusAnswer(lists);
        };
        inputs.prober = [](CameraStreamProbeJob, double, std::optional<double>,
                           std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
            co_return CameraStreamProbeResult{};
        };
        model = std::make_unique<CameraEditorModel>(std::move(inputs));
    }
};

} // namespace

TEST(CameraEditorDiscovery, ASheetPickFillsTheEditorAndClosesTheSheet)
{
    EditorFixture f(false);
    QWidget host;
    host.resize(700, 700);
    host.show();
    CameraEditorDiscovery discovery(f.model.get(), &host);
    f.model->setKind(CameraConnectionKind::rhombus);
    f.model->openRhombusDiscovery();
    ASSERT_NE(discovery.sheet(), nullptr);
    QPointer<CameraSetupSheet> sheet = discovery.sheet();
    auto* view = qobject_cast<RhombusDiscoveryView*>(sheet->view());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isEmbedded());
    const QString id = gateCamera(f.organization).id();
    ASSERT_TRUE(waitUntil([&] { return view->cameraRow(id) != nullptr; }));
    QTest::mouseClick(view->cameraRow(id), Qt::LeftButton);
    ASSERT_TRUE(f.model->rhombusReference().has_value());
    EXPECT_EQ(f.model->rhombusReference()->cameraUUID, QStringLiteral("gate"));
    EXPECT_EQ(f.model->endpointDiscoverySheet(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
}

TEST(CameraEditorDiscovery, ClosingTheSheetAppliesNothing)
{
    EditorFixture f(false);
    QWidget host;
    host.show();
    CameraEditorDiscovery discovery(f.model.get(), &host);
    f.model->setKind(CameraConnectionKind::rtsp);
    const QString endpoint = f.model->endpoint();
    f.model->openRTSPScan();
    QPointer<CameraSetupSheet> sheet = discovery.sheet();
    ASSERT_NE(sheet, nullptr);
    auto* scan = qobject_cast<RtspNetworkScanView*>(sheet->view());
    ASSERT_NE(scan, nullptr);
    // The address has no port yet: the scan offers 554, and nothing is scanned until asked.
    EXPECT_EQ(scan->portField()->text(), QStringLiteral("554"));
    EXPECT_FALSE(discovery.rtspScanStore().isScanning());
    QTest::mouseClick(sheet->findChild<WorkspaceButton*>(QStringLiteral("setup.cancel")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(f.model->endpointDiscoverySheet(), std::nullopt);
    EXPECT_EQ(f.model->kind(), CameraConnectionKind::rtsp);
    EXPECT_EQ(f.model->endpoint(), endpoint);
}

TEST(CameraEditorDiscovery, APanelPickFillsTheEditorAndLeavesThePanel)
{
    EditorFixture f(true);
    QWidget host;
    CameraEditorDiscovery discovery(f.model.get(), &host);
    f.model->setKind(CameraConnectionKind::attached);
    EXPECT_EQ(discovery.makePanelContent(), nullptr);
    f.model->setKind(CameraConnectionKind::rhombus);
    f.model->openRhombusDiscovery();
    EXPECT_TRUE(f.model->showsDiscoveryPanel());
    EXPECT_EQ(discovery.sheet(), nullptr);
    std::unique_ptr<QWidget> panel(discovery.makePanelContent());
    auto* view = qobject_cast<RhombusDiscoveryView*>(panel.get());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isEmbedded());
    int dismissed = 0;
    QObject::connect(view, &RhombusDiscoveryView::dismissRequested, [&] { ++dismissed; });
    panel->show();
    const QString id = gateCamera(f.organization).id();
    ASSERT_TRUE(waitUntil([&] { return view->cameraRow(id) != nullptr; }));
    QTest::mouseClick(view->cameraRow(id), Qt::LeftButton);
    ASSERT_TRUE(f.model->rhombusReference().has_value());
    EXPECT_FALSE(f.model->showsDiscoveryPanel());
    EXPECT_EQ(dismissed, 0);
}

TEST(CameraEditorDiscovery, OffersTheUniFiProtectPageOverTheEditorsCatalogs)
{
    EditorFixture f(false);
    QWidget host;
    host.show();
    CameraEditorDiscovery discovery(f.model.get(), &host);
    f.model->setKind(CameraConnectionKind::uniFiProtect);
    f.model->openUniFiProtectDiscovery();
    QPointer<CameraSetupSheet> sheet = discovery.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(qobject_cast<UniFiProtectDiscoveryView*>(sheet->view()), nullptr);
    sheet->reject();
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(f.model->endpointDiscoverySheet(), std::nullopt);
}
