#include "OrlentisEditor/CameraEditorTestSupport.h"

#include "OrlentisEditorUI/CameraEditorView.h"
#include "OrlentisEditorUI/ConnectionSection.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/RhombusDiscoveryView.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace orlentis::test {
namespace {

// The discovery views as a user reaches them from the camera editor: the kind's card, then its
// discovery button (the dialog form shows a sheet) or the side panel (the page form).
class CameraEditorDiscoveryPageTest : public CameraEditorTest {
protected:
    void TearDown() override
    {
        view.reset();
        CameraEditorTest::TearDown();
    }

    CameraEditorView& makeView(bool embedded)
    {
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalog;
        inputs.uniFiSystemCatalog = &uniFiCatalog;
        inputs.rhombusCatalog = &rhombusCatalog;
        inputs.onSaved = [this](const QUuid& id) { saved.append(id); };
        if (embedded)
            inputs.onClose = [this](bool afterSave) { closes.append(afterSave); };
        inputs.connections = fakes.connections();
        inputs.prober = probes.prober();
        view = std::make_unique<CameraEditorView>(std::move(inputs));
        view->resize(1200, 900);
        view->show();
        return *view;
    }

    std::unique_ptr<CameraEditorView> view;
};

TEST_F(CameraEditorDiscoveryPageTest, ARhombusCameraPickedInTheSheetFillsTheEditor)
{
    ASSERT_TRUE(finished(rhombusCatalog.upsert(rhombusOrganization())));
    const RhombusCameraCandidate gate = rhombusCandidate(QStringLiteral("gate"), {RhombusStreamQuality::high});
    fakes.rhombusAnswers.push_back({{RhombusOrganizationCameraSnapshot{rhombusOrganization(), {gate}}}, {}});
    auto& page = makeView(false);
    QTest::mouseClick(page.kindPicker()->card(CameraConnectionKind::rhombus), Qt::LeftButton);
    ASSERT_EQ(page.model().kind(), CameraConnectionKind::rhombus);
    ASSERT_NE(page.connectionSection()->discoveryButton(), nullptr);
    QTest::mouseClick(page.connectionSection()->discoveryButton(), Qt::LeftButton);

    QPointer<CameraSetupSheet> sheet = page.findChild<CameraSetupSheet*>();
    ASSERT_NE(sheet, nullptr);
    auto* rhombus = qobject_cast<RhombusDiscoveryView*>(sheet->view());
    ASSERT_NE(rhombus, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rhombus->cameraRow(gate.id()) != nullptr; }));
    QTest::mouseClick(rhombus->cameraRow(gate.id()), Qt::LeftButton);
    ASSERT_TRUE(page.model().rhombusReference().has_value());
    EXPECT_EQ(page.model().rhombusReference()->cameraUUID, QStringLiteral("gate"));
    EXPECT_EQ(page.model().name(), QStringLiteral("Rhombus gate"));
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    EXPECT_EQ(page.model().endpointDiscoverySheet(), std::nullopt);
}

TEST_F(CameraEditorDiscoveryPageTest, TheSidePanelOffersTheScanOfANewRTSPCamera)
{
    auto& page = makeView(true);
    QTest::mouseClick(page.kindPicker()->card(CameraConnectionKind::rtsp), Qt::LeftButton);
    ASSERT_EQ(page.model().kind(), CameraConnectionKind::rtsp);
    QApplication::processEvents();
    auto* scan = page.sidePanelSlot()->findChild<RtspNetworkScanView*>();
    ASSERT_NE(scan, nullptr);
    // The address has no port yet: 554; and nothing is scanned until the user asks.
    EXPECT_EQ(scan->portField()->text(), QStringLiteral("554"));
    EXPECT_EQ(scan->statusText(), QStringLiteral("Ready to scan"));
    EXPECT_EQ(page.findChild<CameraSetupSheet*>(), nullptr);
}

} // namespace
} // namespace orlentis::test
