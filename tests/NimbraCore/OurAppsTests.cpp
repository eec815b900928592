#include "NimbraCore/AppPlatform.h"
#include "NimbraCore/OurApps.h"

#include <gtest/gtest.h>

using namespace nimbra;

namespace {

QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

PromotedApp sampleApp(QStringList platforms)
{
    PromotedApp app{.id = QStringLiteral("a1"), .project = QStringLiteral("p"), .name = QStringLiteral("Sample"),
                    .shortDescription = QStringLiteral("d"), .platforms = std::move(platforms)};
    app.appStoreURL = url("https://apps.example.com/app/sample/id1234567890");
    app.testflightURL = url("https://testflight.example.com/join/abc");
    app.websiteURL = url("https://sample.example.com/");
    app.appStoreClickURL = url("https://svc.example.com/c/store?x=1&from=old");
    return app;
}

} // namespace

TEST(OurAppsTests, OffersPerPlatform)
{
    const auto listed = sampleApp({QStringLiteral("ios"), QStringLiteral("ipados"), QStringLiteral("macos"),
                                   QStringLiteral("tvos"), QStringLiteral("visionos")});
    const QUrl store = *listed.appStoreURL;
    const QUrl testflight = *listed.testflightURL;
    const QUrl website = *listed.websiteURL;
    const QUrl code = url("https://svc.example.com/c/store?x=1&from=com.example.shower");
    const std::optional<QString> from = QStringLiteral("com.example.shower");
    using A = OurAppAction;
    struct Row {
        AppPlatform platform;
        QList<OurAppAction> expected;
    };
    const std::vector<Row> table{
        {AppPlatform::iPhone, {{OurAppDestination::appStore, A::StoreSheet{"1234567890", store}},
                               {OurAppDestination::testFlight, A::Open{testflight, std::nullopt}},
                               {OurAppDestination::website, A::Open{website, std::nullopt}}}},
        {AppPlatform::iPad, {{OurAppDestination::appStore, A::StoreSheet{"1234567890", store}},
                             {OurAppDestination::testFlight, A::Open{testflight, std::nullopt}},
                             {OurAppDestination::website, A::Open{website, std::nullopt}}}},
        {AppPlatform::mac, {{OurAppDestination::appStore,
                             A::Open{url("macappstore://apps.example.com/app/sample/id1234567890"), store}},
                            {OurAppDestination::testFlight, A::Open{testflight, std::nullopt}},
                            {OurAppDestination::website, A::Open{website, std::nullopt}}}},
        {AppPlatform::appleTV, {{OurAppDestination::appStore,
                                 A::OpenOrShowCode{url("com.apple.TVAppStore://apps.apple.com/app/id1234567890"), code, store}},
                                {OurAppDestination::testFlight, A::QRCode{testflight, testflight}},
                                {OurAppDestination::website, A::QRCode{website, website}}}},
        {AppPlatform::vision, {{OurAppDestination::appStore, A::Open{store, std::nullopt}},
                               {OurAppDestination::testFlight, A::Open{testflight, std::nullopt}},
                               {OurAppDestination::website, A::Open{website, std::nullopt}}}},
    };
    for (const auto& row : table)
        EXPECT_EQ(OurApps::actions(listed, row.platform, from), row.expected) << rawValue(row.platform).toStdString();

    // Listed for iOS only: the Mac gets no App Store offer, the others stay; a TV gets a code.
    const auto iosOnly = sampleApp({QStringLiteral("ios")});
    EXPECT_EQ(OurApps::actions(iosOnly, AppPlatform::mac, from),
              (QList<OurAppAction>{{OurAppDestination::testFlight, A::Open{testflight, std::nullopt}},
                                   {OurAppDestination::website, A::Open{website, std::nullopt}}}));
    EXPECT_EQ(OurApps::actions(iosOnly, AppPlatform::appleTV, std::nullopt).front(),
              (OurAppAction{OurAppDestination::appStore, A::QRCode{*iosOnly.appStoreClickURL, store}}));
    // Without a product identifier a listed TV app is only a code; plain http stays as it is on a Mac.
    auto noID = listed;
    noID.appStoreURL = url("http://apps.example.com/app/sample");
    noID.appStoreClickURL.reset();
    EXPECT_EQ(OurApps::actions(noID, AppPlatform::appleTV, from).front(),
              (OurAppAction{OurAppDestination::appStore, A::QRCode{*noID.appStoreURL, *noID.appStoreURL}}));
    EXPECT_EQ(OurApps::actions(noID, AppPlatform::mac, from).front(),
              (OurAppAction{OurAppDestination::appStore, A::Open{*noID.appStoreURL, std::nullopt}}));
    EXPECT_TRUE(OurApps::actions(PromotedApp{.id = "x", .project = "p", .name = "n", .shortDescription = "",
                                             .platforms = {"macos"}},
                                 AppPlatform::mac, from)
                    .isEmpty());
}

TEST(OurAppsTests, UrlRules)
{
    EXPECT_EQ(OurApps::macAppStoreURL(url("HTTPS://apps.example.com/app/x/id1?l=en#f")),
              url("macappstore://apps.example.com/app/x/id1?l=en#f"));
    EXPECT_EQ(OurApps::macAppStoreURL(url("http://apps.example.com/app/x")), url("http://apps.example.com/app/x"));

    const std::vector<std::pair<const char*, std::optional<QString>>> ids{
        {"https://a.example/app/x/id0123456789", QStringLiteral("0123456789")},
        {"https://a.example/app/id42/x/id12a", QStringLiteral("42")},
        {"https://a.example/app/id42/id", QStringLiteral("42")},
        {"https://a.example/app/id123456789012345678901", std::nullopt},
        {"https://a.example/app/id%D9%A1%D9%A2", std::nullopt}, // Arabic-Indic digits
        {"https://a.example/app/x", std::nullopt},
    };
    for (const auto& [text, expected] : ids)
        EXPECT_EQ(OurApps::appStoreID(url(text)), expected) << text;

    EXPECT_EQ(OurApps::clickURL(url("https://s.example/c?from=a&k=v&from=b"), QStringLiteral("com.x y")),
              url("https://s.example/c?k=v&from=com.x%20y"));
    EXPECT_EQ(OurApps::clickURL(url("https://s.example/c?from=a"), QString()), url("https://s.example/c?from=a"));
    EXPECT_EQ(OurApps::clickURL(url("https://s.example/c?from=a"), std::nullopt), url("https://s.example/c?from=a"));

    EXPECT_EQ(displayNames({QStringLiteral("macos"), QStringLiteral("watchos"), QStringLiteral("linux")}),
              (QStringList{QStringLiteral("Mac"), QStringLiteral("Apple Watch"), QStringLiteral("linux")}));
    EXPECT_FALSE(appPlatformFromRawValue(u"macOS"));
    EXPECT_EQ(iOSDevice(true, true), AppPlatform::mac);
    EXPECT_EQ(iOSDevice(true, false), AppPlatform::iPad);

    const OurAppAction code{OurAppDestination::website, OurAppAction::QRCode{url("https://a"), url("https://a")}};
    const OurAppAction open{OurAppDestination::website, OurAppAction::Open{url("https://a"), std::nullopt}};
    EXPECT_FALSE(code.reportsTap());
    EXPECT_TRUE(open.reportsTap());
    EXPECT_EQ(open.title(), QStringLiteral("Website"));
}
