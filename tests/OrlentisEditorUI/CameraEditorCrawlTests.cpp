#include "OrlentisEditor/CameraEditorTestSupport.h"

#include "OrlentisEditorUI/CameraEditorView.h"
#include "OrlentisSetupUI/CameraConnectionPicker.h"
#include "Support/ControlCrawler.h"

#include <QAbstractButton>
#include <QTest>

namespace orlentis::test {
namespace {

class CameraEditorCrawlTest : public CameraEditorTest {
protected:
    void TearDown() override
    {
        view.reset();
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

// The editor closed right after Scan, whether its scan still runs or has just ended: the hide that
// cancels the scan is the window's own teardown, where the page must not place new widgets.
TEST_F(CameraEditorCrawlTest, ClosingRightAfterANetworkScanStarts)
{
    for (int round = 0; round < 40; ++round) {
        auto& page = makeView();
        page.kindPicker()->card(CameraConnectionKind::rtsp)->click();
        QTest::qWait(5);
        auto* scan = page.findChild<QAbstractButton*>(QStringLiteral("rtsp.scan"));
        ASSERT_TRUE(scan);
        for (int press = 0; press <= round % 3; ++press) {
            if (scan->isEnabled())
                QTest::mouseClick(scan, Qt::LeftButton);
            QTest::qWait(round % 7);
        }
        view.reset();
        QTest::qWait(round % 5);
    }
}

} // namespace orlentis::test
