#include "NimbraCore/PromotedApp.h"

#include "JsonText.h"

#include <gtest/gtest.h>

using namespace nimbra;
using nimbra::test::object;

namespace {

const char* const kMinimal = R"({"id":"app-1","project":"lumen","name":"Lumen","shortDescription":"A light meter.","platforms":[]})";

QUrl url(const char* text)
{
    return QUrl(QString::fromUtf8(text));
}

constexpr OurAppDestination kDestinations[] = {OurAppDestination::appStore, OurAppDestination::testFlight,
                                               OurAppDestination::website};

} // namespace

TEST(PromotedApp, MinimalRecordHasNoAddressesAndWritesOnlyItsFiveKeys)
{
    const auto app = PromotedApp::fromJson(object(kMinimal));
    ASSERT_TRUE(app);
    EXPECT_EQ(*app, (PromotedApp{QStringLiteral("app-1"), QStringLiteral("lumen"), QStringLiteral("Lumen"),
                                 QStringLiteral("A light meter."), {}}));
    EXPECT_EQ(app->primaryURL(), std::nullopt);
    for (const OurAppDestination destination : kDestinations) {
        EXPECT_EQ(app->url(destination), std::nullopt);
        EXPECT_EQ(app->clickURL(destination), std::nullopt);
    }
    EXPECT_EQ(*json::write(app->toJson()),
              R"({"id":"app-1","name":"Lumen","platforms":[],"project":"lumen","shortDescription":"A light meter."})");
}

TEST(PromotedApp, FullRecordRoundTripsWithAddressesAsWritten)
{
    const auto app = PromotedApp::fromJson(object(
        R"({"id":"app-2","project":"tally","name":"Tally","shortDescription":"Counts.","platforms":["ios","macos"],
            "iconURL":"https://cdn.example.com/icons/tally.png?v=3","headerURL":"https://cdn.example.com/h%20eader.jpg",
            "appStoreURL":"https://apps.apple.com/app/id123","testflightURL":"https://testflight.apple.com/join/AbC",
            "websiteURL":"https://tally.example.com/","bundleID":"com.example.Tally",
            "appStoreClickURL":"https://api.example.com/click/app-2/appstore",
            "testflightClickURL":"https://api.example.com/click/app-2/testflight",
            "websiteClickURL":"https://api.example.com/click/app-2/website"})"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->platforms, (QStringList{QStringLiteral("ios"), QStringLiteral("macos")}));
    EXPECT_EQ(app->bundleID, QStringLiteral("com.example.Tally"));
    const QJsonObject encoded = app->toJson();
    EXPECT_EQ(encoded.value(u"iconURL").toString(), QStringLiteral("https://cdn.example.com/icons/tally.png?v=3"));
    EXPECT_EQ(encoded.value(u"headerURL").toString(), QStringLiteral("https://cdn.example.com/h%20eader.jpg"));
    EXPECT_EQ(encoded.value(u"testflightURL").toString(), QStringLiteral("https://testflight.apple.com/join/AbC"));
    EXPECT_EQ(encoded.size(), 14);
    EXPECT_EQ(PromotedApp::fromJson(encoded), app);
}

TEST(PromotedApp, DestinationsNeverFallBackToAnother)
{
    PromotedApp app;
    app.testflightURL = url("https://testflight.apple.com/join/x");
    app.websiteURL = url("https://example.com/");
    app.websiteClickURL = url("https://api.example.com/click/w");
    EXPECT_EQ(app.primaryURL(), app.testflightURL);
    EXPECT_EQ(app.url(OurAppDestination::appStore), std::nullopt);
    EXPECT_EQ(app.url(OurAppDestination::testFlight), app.testflightURL);
    EXPECT_EQ(app.url(OurAppDestination::website), app.websiteURL);
    EXPECT_EQ(app.clickURL(OurAppDestination::appStore), std::nullopt);
    EXPECT_EQ(app.clickURL(OurAppDestination::testFlight), std::nullopt);
    EXPECT_EQ(app.clickURL(OurAppDestination::website), app.websiteClickURL);

    app.appStoreURL = url("https://apps.apple.com/app/id1");
    EXPECT_EQ(app.primaryURL(), app.appStoreURL);
    app = PromotedApp{};
    app.websiteURL = url("https://example.com/");
    EXPECT_EQ(app.primaryURL(), app.websiteURL);
}

TEST(PromotedApp, IsThisAppComparesExactNonEmptyIdentifiers)
{
    struct Case {
        std::optional<QString> appBundleID;
        std::optional<QString> running;
        bool expected;
    };
    for (const Case& c : {
             Case{QStringLiteral("com.tessmor.Orlentis"), QStringLiteral("com.tessmor.Orlentis"), true},
             Case{QStringLiteral("com.tessmor.Orlentis"), QStringLiteral("com.tessmor.orlentis"), false},
             Case{QStringLiteral("com.tessmor.Orlentis"), std::nullopt, false},
             Case{QStringLiteral(""), QStringLiteral(""), false},
             Case{std::nullopt, QStringLiteral("com.tessmor.Orlentis"), false},
         }) {
        PromotedApp app;
        app.bundleID = c.appBundleID;
        EXPECT_EQ(app.isThisApp(c.running), c.expected)
            << c.appBundleID.value_or("-").toStdString() << " / " << c.running.value_or("-").toStdString();
    }
}

TEST(PromotedApp, ReadsNullAsAbsentAndRejectsBadFields)
{
    QJsonObject withNulls = object(kMinimal);
    withNulls.insert(QStringLiteral("iconURL"), QJsonValue::Null);
    withNulls.insert(QStringLiteral("bundleID"), QJsonValue::Null);
    const auto app = PromotedApp::fromJson(withNulls);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->iconURL, std::nullopt);
    EXPECT_EQ(app->bundleID, std::nullopt);

    struct Case {
        const char* key;
        QJsonValue value; // undefined: the key is removed
        const char* path;
    };
    for (const Case& c : {
             Case{"platforms", QJsonValue::Undefined, "platforms"},
             Case{"platforms", QJsonValue::Null, "platforms"},
             Case{"platforms", QJsonArray{QStringLiteral("ios"), 3}, "platforms[1]"},
             Case{"name", 3, "name"},
             Case{"websiteURL", QStringLiteral("https://exa mple.com/"), "websiteURL"},
             Case{"iconURL", QStringLiteral(""), "iconURL"},
             Case{"appStoreClickURL", QStringLiteral("http://h/%zz"), "appStoreClickURL"},
             Case{"testflightURL", 5, "testflightURL"},
             Case{"bundleID", true, "bundleID"},
         }) {
        QJsonObject broken = object(kMinimal);
        if (c.value.isUndefined())
            broken.remove(QString::fromUtf8(c.key));
        else
            broken.insert(QString::fromUtf8(c.key), c.value);
        const auto decoded = PromotedApp::fromJson(broken);
        ASSERT_FALSE(decoded) << c.key;
        EXPECT_EQ(decoded.error().path, QString::fromUtf8(c.path));
    }
}

TEST(OurAppDestination, RawValues)
{
    EXPECT_EQ(rawValue(OurAppDestination::appStore), QStringLiteral("appstore"));
    EXPECT_EQ(rawValue(OurAppDestination::testFlight), QStringLiteral("testflight"));
    EXPECT_EQ(rawValue(OurAppDestination::website), QStringLiteral("website"));
    for (const OurAppDestination destination : kDestinations)
        EXPECT_EQ(ourAppDestinationFromRawValue(rawValue(destination)), destination);
    EXPECT_EQ(ourAppDestinationFromRawValue(u"appStore"), std::nullopt);
}
