#include "CameraNetwork/ScanPeers.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/RtspNetworkScanView.h"
#include "Support/NetworkNamespace.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

TEST(RtspNetworkScanView, ReadsThePortField)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {{"554", 554},      {" 8554 \n", 8554}, {"+554", 554},   {"0", std::nullopt},
                          {"65535", 65535},  {"65536", std::nullopt}, {"70000", std::nullopt}, {"-1", std::nullopt},
                          {"554a", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"++5", std::nullopt},
                          {"99999999999999999999", std::nullopt}, {"\u0665\u0665", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(RtspNetworkScanView::scanPort(QString::fromUtf8(c.text)), c.port) << c.text;

    EXPECT_EQ(RtspNetworkScanView::progressText({0, 0, 0}, 0), QStringLiteral("Preparing local networks."));
    // The found count is the store's results, not the progress record's own count.
    EXPECT_EQ(RtspNetworkScanView::progressText({12, 40, 9}, 2), QStringLiteral("Checked 12 of 40. Found 2."));

    const QList<LocalPortScanResult> results{{QStringLiteral("192.168.1.10"), 554, {}, {}},
                                             {QStringLiteral("10.0.0.7"), 554, {}, {}},
                                             {QStringLiteral("192.168.1.9"), 554, {}, {}}};
    QStringList titles;
    for (const auto& r : RtspNetworkScanView::visibleResults(results, {}))
        titles.append(r.title());
    EXPECT_EQ(titles, (QStringList{"10.0.0.7:554", "192.168.1.9:554", "192.168.1.10:554"}));
    EXPECT_EQ(RtspNetworkScanView::visibleResults(results, QStringLiteral("10.0")).size(), 1);
    EXPECT_EQ(RtspNetworkScanView::visibleResults(results, QStringLiteral("rtsp://192")).size(), 2);
    EXPECT_TRUE(RtspNetworkScanView::visibleResults(results, QStringLiteral(" ")).isEmpty());
}

TEST(RtspNetworkScanView, ScansOnlyWhenAskedAndHandsBackThePickedService)
{
    // The scan needs hosts of its own: 127.0.0.0/8 on a namespace's fresh loopback stands in for a LAN.
    switch (runInsideNetworkNamespace(QStringLiteral("RtspNetworkScanView.ScansOnlyWhenAskedAndHandsBackThePickedService"),
                                      NamespaceNetwork::loopback)) {
    case NamespaceRun::done:
        return;
    case NamespaceRun::unavailable:
        GTEST_SKIP() << "no user namespaces here";
    case NamespaceRun::here:
        break;
    }

    QTcpServer camera;
    ASSERT_TRUE(camera.listen(QHostAddress(QStringLiteral("127.0.0.3")), 8554)) << camera.errorString().toStdString();
    // 127.0.0.0/29: hosts .1 to .6, and .1 is ours.
    const LocalIPv4Network lan{QStringLiteral("eth0"), QStringLiteral("127.0.0.1"), QStringLiteral("255.255.255.248"),
                               QStringLiteral("127.0.0.0"), 29, 6};
    LocalPortScanStore store(LocalNetworkPortScanner(std::make_shared<FakeNetworkEnumerator>(QList{lan})));

    QList<LocalPortScanResult> picked;
    int dismissed = 0;
    auto* view = new RtspNetworkScanView(&store, false, [&](const LocalPortScanResult& r) { picked.append(r); }, 554);
    QObject::connect(view, &RtspNetworkScanView::dismissRequested, [&] { ++dismissed; });
    view->resize(580, 540);
    view->show();
    QApplication::processEvents();
    // Showing the page scans nothing.
    EXPECT_FALSE(store.isScanning());
    EXPECT_EQ(view->statusText(), QStringLiteral("Ready to scan"));
    EXPECT_FALSE(view->showsServices());

    for (const char* bad : {"0", "70000", "port"}) {
        view->portField()->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(view->scanButton()->isEnabled()) << bad;
    }
    view->portField()->setText(QStringLiteral(" 8554 "));
    ASSERT_TRUE(view->scanButton()->isEnabled());
    QTest::mouseClick(view->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(store.isScanning());
    EXPECT_FALSE(view->portField()->isEnabled());
    // Off while it scans; clicked, it holds the focus, and keeps it while off.
    EXPECT_TRUE(!view->scanButton()->isEnabled() || isOffKeepingFocus(view->scanButton()));
    EXPECT_EQ(view->scanButton()->title(), QStringLiteral("Scanning"));
    EXPECT_EQ(store.summary().ports, QList<std::uint16_t>{8554});

    ASSERT_TRUE(waitUntil([&] { return store.hasScanned(); }, 30000));
    EXPECT_EQ(view->statusText(), QStringLiteral("Found 1 service"));
    EXPECT_EQ(view->scanButton()->title(), QStringLiteral("Scan"));
    EXPECT_EQ(view->networkLines(), QStringList{QStringLiteral("127.0.0.0/29\neth0  127.0.0.1")});
    const auto rows = view->serviceRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->title(), QStringLiteral("127.0.0.3:8554"));
    EXPECT_EQ(rows.first()->detail(), QStringLiteral("rtsp://127.0.0.3:8554/"));

    // A filter that matches nothing keeps the section with no rows.
    view->searchField()->setText(QStringLiteral("10.0"));
    EXPECT_TRUE(view->showsServices());
    EXPECT_TRUE(view->serviceRows().isEmpty());
    view->searchField()->clear();

    QTest::mouseClick(view->serviceRows().first(), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().rtspURLString(), QStringLiteral("rtsp://127.0.0.3:8554/"));
    EXPECT_EQ(dismissed, 1);
    delete view;

    // The store keeps the last scan: a new page shows it without scanning again.
    RtspNetworkScanView again(&store, true, {}, 8554);
    again.show();
    QApplication::processEvents();
    EXPECT_FALSE(store.isScanning());
    EXPECT_EQ(again.serviceRows().size(), 1);
    EXPECT_EQ(again.statusText(), QStringLiteral("Found 1 service"));
}
