#include "NimbraCore/OurApps.h"
#include "NimbraPromo/PromoModel.h"
#include "NimbraTransport/QtNetworkTransport.h"
#include "NimbraUI/AppIconCache.h"
#include "NimbraUI/OurAppRow.h"
#include "NimbraUI/OurAppsView.h"
#include "NimbraUI/QRCode.h"
#include "NimbraUI/QRCodeSheet.h"
#include "NimbraUI/UrlOpener.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;

namespace {

QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A 128-pixel icon with a few colours, so its glow shows.
QByteArray colourfulIcon()
{
    QImage image(128, 128, QImage::Format_ARGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            image.setPixel(x, y, qRgb(30 + x, 90 + y / 2, 200 - x / 2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Records what would go to the desktop; nothing is launched.
struct RecordingLaunch {
    std::shared_ptr<QList<QUrl>> launched = std::make_shared<QList<QUrl>>();
    SystemUrlOpener::Launch launch()
    {
        return [launched = launched](const QUrl& url) {
            launched->append(url);
            return true;
        };
    }
};

// Where screenshots go when ORLENTIS_SCREENSHOTS names a folder.
void saveShot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(widget.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        widget.render(&pixmap);
        pixmap.save(QDir(folder).filePath(name + (ratio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png"))));
    }
}

class ServiceFixture : public ::testing::Test {
protected:
    // ORLENTIS_SCREENSHOTS_DARK=1 takes the screenshots in the dark appearance.
    void SetUp() override
    {
        if (qEnvironmentVariableIntValue("ORLENTIS_SCREENSHOTS_DARK") == 1)
            orlentis::Appearance::shared().setColorSchemeOverride(orlentis::ColorScheme::dark);
    }
    void TearDown() override { orlentis::Appearance::shared().setColorSchemeOverride(std::nullopt); }

    NimbraClient makeClient()
    {
        return NimbraClient(NimbraConfiguration{.projectID = QStringLiteral("orlentis"),
                                                .baseURL = server.baseURL(),
                                                .authCallbackScheme = QStringLiteral("orlentis")},
                            ClientIdentity{.bundleID = QStringLiteral("com.tessmor.Orlentis"),
                                           .version = QStringLiteral("1.2"),
                                           .build = QStringLiteral("7"),
                                           .channel = DistributionChannel::direct(),
                                           .platform = ClientPlatform::linux},
                            std::make_shared<QtNetworkTransport>(), [] { return true; });
    }
    std::shared_ptr<orlentis::DefaultsDatabase> defaults()
    {
        return *orlentis::DefaultsDatabase::open(m_folder.filePath(QStringLiteral("defaults.sqlite")));
    }

    FakeServiceServer server;
    QTemporaryDir m_folder;
};

} // namespace

TEST(UrlOpenerTests, OnlyWebAddressesCountAsOpened)
{
    RecordingLaunch record;
    SystemUrlOpener opener(record.launch());
    EXPECT_TRUE(opener.open(QUrl(QStringLiteral("https://example.com/a"))));
    EXPECT_TRUE(opener.open(QUrl(QStringLiteral("HTTP://example.com/"))));
    for (const char* refused : {"macappstore://apps.example.com/app/id1", "file:///etc/passwd", "file:///usr/share/applications/x.desktop",
                                "com.apple.TVAppStore://apps.apple.com/app/id1", "javascript:alert(1)", "https:///nohost"})
        EXPECT_FALSE(opener.open(QUrl(QString::fromUtf8(refused)))) << refused;
    EXPECT_EQ(record.launched->size(), 2);
}

TEST(QRCodeTests, ZbarReadsTheCodeOfTheSheet)
{
    const QString text = QStringLiteral("https://svc.example.com/c/store?x=1&from=com.tessmor.Orlentis");
    const auto code = QRCode::image(text, 16);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->width() % 16, 0);
    EXPECT_EQ(code->width(), code->height());
    EXPECT_FALSE(QRCode::image(text, 0));
    EXPECT_FALSE(QRCode::image(text, -1));
    EXPECT_NEAR(QRCodeSheet::cardSide(240), 274.29, 0.01);

    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (apt zbar-tools): the code's content is not read back";
    QRCodeSheet sheet(ShownCode{QStringLiteral("Sample"), OurAppDestination::appStore, QUrl(text),
                                QUrl(QStringLiteral("https://apps.example.com/app/sample/id1"))});
    sheet.resize(sheet.sizeHint());
    sheet.ensurePolished();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sheet.png"));
    ASSERT_TRUE(sheet.grab().save(path));
    saveShot(sheet, QStringLiteral("qr-sheet-") + (orlentis::Appearance::shared().isDark() ? "dark" : "light"));
    QProcess process;
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), text);
}

TEST(AppIconCacheTests, OneDownloadPerAddressOnlyOverTheWebAndWithinItsLimits)
{
    FakeServiceServer server;
    std::atomic<int> iconRequests = 0;
    server.setHandler([&](const orlentis::test::CapturedRequest& request) {
        if (request.target == "/icon.png") {
            ++iconRequests;
            return FakeAnswer{.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = pngOf({512, 256}, Qt::red)};
        }
        if (request.target == "/big.png")
            return FakeAnswer{.status = 200, .body = QByteArray(3 * 1024 * 1024, 'x')};
        if (request.target == "/slow.png")
            return FakeAnswer{.status = 200, .body = QByteArray(100, 'x'), .dripIntervalMs = 200};
        return FakeAnswer{.status = 404, .body = "no"};
    });
    AppIconCache cache(AppIconCache::Limits{.transferTimeout = std::chrono::milliseconds(1500), .allowsLoopbackHTTP = true});
    const QUrl icon = server.baseURL().resolved(QUrl(QStringLiteral("/icon.png")));

    // Ten cards at once: one GET, the same icon for all.
    std::vector<QCoro::Task<std::optional<AppIcon>>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(cache.icon(icon));
    std::vector<std::optional<AppIcon>> results;
    for (auto& task : tasks)
        results.push_back(QCoro::waitFor(std::move(task)));
    EXPECT_EQ(iconRequests.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->image.size(), QSize(256, 128));
        ASSERT_TRUE(result->glow);
        EXPECT_EQ(result->glow->size(), QSize(48, 24));
    }
    EXPECT_TRUE(cache.cachedIcon(icon));
    EXPECT_TRUE(QCoro::waitFor(cache.icon(icon)));
    EXPECT_EQ(iconRequests.load(), 1);

    // A 404 is not remembered; an oversized or endless body and a slow one give nothing.
    const QUrl missing = server.baseURL().resolved(QUrl(QStringLiteral("/missing.png")));
    EXPECT_FALSE(QCoro::waitFor(cache.icon(missing)));
    EXPECT_FALSE(QCoro::waitFor(cache.icon(missing)));
    const auto at = [&](const char* path) { return server.baseURL().resolved(QUrl(QString::fromUtf8(path))); };
    EXPECT_FALSE(QCoro::waitFor(cache.icon(at("/big.png"))));
    EXPECT_FALSE(QCoro::waitFor(cache.icon(at("/slow.png"))));
    const int sent = int(server.requests().size());
    EXPECT_EQ(sent, 5);

    // Never a file, and plain http only to a loopback test server where allowed.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("icon.png")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf({64, 64}, Qt::blue));
    file.close();
    const int before = cache.downloads();
    EXPECT_FALSE(QCoro::waitFor(cache.icon(QUrl::fromLocalFile(file.fileName()))));
    EXPECT_FALSE(QCoro::waitFor(cache.icon(QUrl(QStringLiteral("file:///dev/zero")))));
    EXPECT_EQ(cache.downloads(), before);
    EXPECT_FALSE(AppIconCache().isFetchable(icon));
    EXPECT_TRUE(AppIconCache().isFetchable(QUrl(QStringLiteral("https://cdn.example.com/i.png"))));
    EXPECT_FALSE(AppIconCache::decode("not an image"));
}

class OurAppsViewTests : public ServiceFixture {
protected:
    QByteArray listBody(const QUrl& base = {})
    {
        QByteArray body = R"({"apps":[
 {"id":"orl","project":"orlentis","name":"Orlentis","shortDescription":"Watch every camera on your network.","platforms":["macos","ios"],"bundleID":"com.tessmor.Orlentis","websiteURL":"https://orlentis.example.com/"},
 {"id":"tide","project":"tide","name":"Tidewater <b>Logs</b>","shortDescription":"Keep a diary of the tides, the weather and the boats you saw, with charts for every harbour along the coast.","platforms":["visionos","watchos","ios","ipados","macos"],"appStoreURL":"https://apps.example.com/app/tidewater/id1234567890","testflightURL":"https://testflight.example.com/join/tide","websiteURL":"https://tide.example.com/","iconURL":"ICON"},
 {"id":"note","project":"note","name":"Notekeeper","shortDescription":"","platforms":[],"appStoreURL":"https://apps.example.com/app/notekeeper/id42"}
]})";
        return body.replace("ICON", base.resolved(QUrl(QStringLiteral("/icon.png"))).toEncoded());
    }
};

TEST_F(OurAppsViewTests, ShowsEveryStateAndOpensOnlyWhatTheSystemAccepts)
{
    RecordingLaunch record;
    auto opener = std::make_shared<SystemUrlOpener>(record.launch());
    AppIconCache icons(AppIconCache::Limits{.allowsLoopbackHTTP = true});
    const char* scheme = orlentis::Appearance::shared().isDark() ? "dark" : "light";

    // Nothing cached: placeholders until the first load ends; a failure then shows "Try Again".
    server.setHandler([](const orlentis::test::CapturedRequest&) { return FakeAnswer{.stall = true}; });
    PromoModel model(makeClient(), defaults(), QStringLiteral("Nimbra.otherApps"), false);
    OurAppsView view(&model, QStringLiteral("com.tessmor.Orlentis"), AppPlatform::mac, opener, &icons);
    view.resize(760, 620);
    view.show();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return model.isLoading(); }));
    EXPECT_EQ(view.content(), OurAppsView::Content::placeholder);
    saveShot(view, QStringLiteral("ourapps-placeholder-") + scheme);
    view.hide();

    FakeServiceServer failing;
    failing.setFallback(FakeAnswer::json(503, "{}"));
    FakeServiceServer* current = &failing;
    PromoModel failed(NimbraClient(NimbraConfiguration{.projectID = "orlentis", .baseURL = failing.baseURL(), .authCallbackScheme = "o"},
                                   makeClient().identity(), std::make_shared<QtNetworkTransport>(), [] { return true; }),
                      nullptr, QStringLiteral("k"), false);
    OurAppsView failedView(&failed, std::nullopt, AppPlatform::mac, opener, &icons);
    failedView.resize(760, 520);
    failedView.show();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return failedView.content() == OurAppsView::Content::unavailable; }, 15000));
    ASSERT_TRUE(failedView.emptyState());
    EXPECT_EQ(failedView.emptyState()->actionButton()->title(), QStringLiteral("Try Again"));
    saveShot(failedView, QStringLiteral("ourapps-unavailable-") + scheme);
    // "Try Again" asks again; an empty list then says so.
    failing.setFallback(FakeAnswer::json(200, R"({"apps":[]})"));
    failedView.emptyState()->actionButton()->click();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return failedView.content() == OurAppsView::Content::empty; }, 15000));
    EXPECT_EQ(current->requests().size(), 2);
    saveShot(failedView, QStringLiteral("ourapps-empty-") + scheme);
    failedView.hide();

    // The list: the running app carries its badge, service texts stay plain text.
    FakeServiceServer listServer;
    listServer.setHandler([this, &listServer](const orlentis::test::CapturedRequest& request) {
        if (request.method == "POST")
            return FakeAnswer::json(200, "{}");
        if (request.target == "/icon.png")
            return FakeAnswer{.status = 200, .body = colourfulIcon()};
        return FakeAnswer::json(200, listBody(listServer.baseURL()));
    });
    PromoModel listed(NimbraClient(NimbraConfiguration{.projectID = "orlentis", .baseURL = listServer.baseURL(), .authCallbackScheme = "o"},
                                   makeClient().identity(), std::make_shared<QtNetworkTransport>(), [] { return true; }),
                      nullptr, QStringLiteral("k"), false);
    OurAppsView listView(&listed, QStringLiteral("com.tessmor.Orlentis"), AppPlatform::mac, opener, &icons);
    listView.resize(760, 640);
    listView.show();
    ASSERT_TRUE(orlentis::test::waitUntil([&] { return listView.content() == OurAppsView::Content::list; }, 15000));
    const auto rows = listView.rows();
    ASSERT_EQ(rows.size(), 3);
    // The card's icon arrives from the cache.
    ASSERT_TRUE(orlentis::test::waitUntil([&] {
        return std::any_of(rows.begin(), rows.end(), [](auto* row) { return row->icon().has_value(); });
    }, 15000));
    saveShot(listView, QStringLiteral("ourapps-list-") + scheme);
    listView.resize(360, 900);
    QCoreApplication::processEvents();
    saveShot(listView, QStringLiteral("ourapps-list-narrow-") + scheme);

    // "macappstore:" is refused, so the https page opens, and the tap is reported once.
    const auto tide = std::find_if(rows.begin(), rows.end(), [](auto* row) { return row->app().id == "tide"; });
    ASSERT_NE(tide, rows.end());
    ASSERT_EQ((*tide)->buttons().size(), 3);
    EXPECT_EQ((*tide)->buttons()[0]->title(), QStringLiteral("App Store"));
    EXPECT_EQ((*tide)->buttons()[0]->role(), orlentis::WorkspaceButtonRole::prominent);
    EXPECT_EQ((*tide)->buttons()[1]->role(), orlentis::WorkspaceButtonRole::standard);
    (*tide)->buttons()[0]->click();
    EXPECT_EQ(*record.launched, (QList<QUrl>{QUrl(QStringLiteral("https://apps.example.com/app/tidewater/id1234567890"))}));
    ASSERT_TRUE(orlentis::test::waitUntil([&] {
        return std::any_of(listServer.requests().begin(), listServer.requests().end(),
                           [](const auto& r) { return r.method == "POST"; });
    }));
    const auto tap = std::find_if(listServer.requests().begin(), listServer.requests().end(), [](const auto& r) { return r.method == "POST"; });
    EXPECT_TRUE(tap->target.endsWith("/apps/tide/clicks")) << tap->target.toStdString();
    EXPECT_EQ(tap->body, QByteArray("{\"destination\":\"appstore\"}"));

    // A code to scan shows in a sheet and reports nothing; the TV offer's link is refused here.
    PromotedApp tv{.id = "tv", .project = "p", .name = "Tidewater", .shortDescription = "", .platforms = {"tvos"},
                   .appStoreURL = QUrl(QStringLiteral("https://apps.example.com/app/tidewater/id1234567890"))};
    const auto tvActions = OurApps::actions(tv, AppPlatform::appleTV, std::nullopt);
    const qsizetype posts = listServer.requests().size();
    listView.perform(tvActions.front(), tv);
    ASSERT_TRUE(listView.shownCode());
    EXPECT_EQ(listView.shownCode()->code, *tv.appStoreURL);
    ASSERT_TRUE(listView.sheet());
    listView.sheet()->resize(listView.sheet()->sizeHint());
    saveShot(*listView.sheet(), QStringLiteral("ourapps-sheet-") + scheme);
    listView.sheet()->accept();
    EXPECT_FALSE(listView.shownCode());
    QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(200)));
    EXPECT_EQ(listServer.requests().size(), posts);

    EXPECT_EQ(OurAppRow::platformLine({"visionos", "watchos", "ios"}),
              QStringLiteral("iPhone\u00A0\u00B7 Apple\u00A0Vision\u00A0Pro\u00A0\u00B7 Apple\u00A0Watch"));
    EXPECT_EQ(OurAppRow::platformAccessibleText({"visionos", "watchos", "ios"}),
              QStringLiteral("iPhone, Apple Vision Pro, Apple Watch"));
}
