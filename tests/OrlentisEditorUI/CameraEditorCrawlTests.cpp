#include "OrlentisEditor/CameraEditorTestSupport.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "OrlentisEditorUI/CameraEditorView.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "Support/ControlCrawler.h"

namespace orlentis::test {
namespace {

class CameraEditorCrawlTest : public CameraEditorTest {
protected:
    void TearDown() override
    {
        view.reset();
        AttachedCameraDiscovery::setBackend(nullptr);
        CameraEditorTest::TearDown();
    }

    CameraEditorView& makeView()
    {
        CameraEditorModel::Inputs inputs;
        inputs.catalog = &catalog;
        inputs.uniFiSystemCatalog = &uniFiCatalog;
        inputs.rhombusCatalog = &rhombusCatalog;
        inputs.onSaved = [](const QUuid&) {};
        inputs.onClose = [](bool) {};
        inputs.connections = fakes.connections();
        inputs.prober = probes.prober();
        view = std::make_unique<CameraEditorView>(std::move(inputs));
        view->resize(1200, 900);
        view->show();
        return *view;
    }

    std::unique_ptr<CameraEditorView> view;
};

} // namespace

// The editor of a new camera of each kind: every field, switch, slider and button of its sections.
// The kind picker itself stays on the kind under test.
TEST_F(CameraEditorCrawlTest, EveryKindsSections)
{
    for (const CameraConnectionKind kind : {CameraConnectionKind::rtsp, CameraConnectionKind::onvif,
                                            CameraConnectionKind::uniFiProtect, CameraConnectionKind::rhombus,
                                            CameraConnectionKind::attached}) {
        auto& page = makeView();
        page.kindPicker()->card(kind)->click();
        ControlCrawler::Options options;
        QPointer<QWidget> picker = page.kindPicker();
        options.skip = [picker](const QWidget& control) { return picker && picker->isAncestorOf(&control); };
        ControlCrawler crawler(QStringLiteral("editor (%1)").arg(rawValue(kind)), options);
        const auto report = crawler.crawl(page);
        EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(report.reached.isEmpty()) << rawValue(kind).toStdString();
        view.reset();
    }
}

} // namespace orlentis::test
