#include "NimbraCore/ClientIdentity.h"

#include <gtest/gtest.h>

using namespace nimbra;

using Headers = QList<std::pair<QByteArray, QByteArray>>;

TEST(ClientIdentity, ReadsEveryFieldFromTheBundleUnchanged)
{
    BundleInfo bundle;
    bundle.identifier = QStringLiteral(" com.example.App ");
    bundle.infoDictionary = {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2 ")},
                             {QStringLiteral("CFBundleVersion"), QStringLiteral("77")},
                             {QStringLiteral("NimbraDistributionChannel"), QStringLiteral("Direct")},
                             {QStringLiteral("OwnChannelKey"), QStringLiteral("mac-direct")}};

    const ClientIdentity identity = ClientIdentity::current(bundle);
    EXPECT_EQ(identity, (ClientIdentity{QStringLiteral(" com.example.App "), QStringLiteral("1.4.2 "),
                                        QStringLiteral("77"), DistributionChannel{QStringLiteral("Direct")},
                                        ClientPlatform::linux}));
    EXPECT_EQ(ClientIdentity::current(bundle, QStringLiteral("OwnChannelKey")).channel.rawValue,
              QStringLiteral("mac-direct"));
    EXPECT_EQ(identity.requestHeaders(), (Headers{{"X-Nimbra-Bundle-ID", " com.example.App "},
                                                  {"X-Nimbra-App-Version", "1.4.2 "},
                                                  {"X-Nimbra-Build", "77"},
                                                  {"X-Nimbra-Channel", "Direct"},
                                                  {"X-Nimbra-Platform", "linux"}}));
}

TEST(ClientIdentity, EmptyBundleGivesEmptyTextsAndNoChannelHeader)
{
    const ClientIdentity identity = ClientIdentity::current(BundleInfo{});
    EXPECT_EQ(identity, (ClientIdentity{{}, {}, {}, DistributionChannel::unspecified(), ClientPlatform::linux}));
    EXPECT_EQ(identity.requestHeaders(), (Headers{{"X-Nimbra-Bundle-ID", ""},
                                                  {"X-Nimbra-App-Version", ""},
                                                  {"X-Nimbra-Build", ""},
                                                  {"X-Nimbra-Platform", "linux"}}));
}

TEST(ClientIdentity, NonTextValuesReadAsEmpty)
{
    BundleInfo bundle;
    bundle.infoDictionary = {{QStringLiteral("CFBundleShortVersionString"), 14},
                             {QStringLiteral("CFBundleVersion"), QStringList{QStringLiteral("7")}},
                             {QStringLiteral("NimbraDistributionChannel"), 3}};
    const ClientIdentity identity = ClientIdentity::current(bundle);
    EXPECT_EQ(identity.version, QString());
    EXPECT_EQ(identity.build, QString());
    EXPECT_EQ(identity.channel, DistributionChannel::unspecified());
}

TEST(ClientIdentity, MainBundleCarriesTheBuildSettings)
{
    const ClientIdentity identity = ClientIdentity::current();
    EXPECT_EQ(identity.bundleID, QStringLiteral(ORLENTIS_BUNDLE_ID));
    EXPECT_EQ(identity.version, QStringLiteral(ORLENTIS_VERSION));
    EXPECT_EQ(identity.build, QStringLiteral(ORLENTIS_BUILD_NUMBER));
    EXPECT_EQ(identity.channel.rawValue, QStringLiteral(ORLENTIS_DISTRIBUTION_CHANNEL));
    EXPECT_EQ(ClientIdentity::current(BundleInfo::mainBundle(), QStringLiteral("OrlentisDistributionChannel")).channel,
              identity.channel);
}

TEST(DistributionChannel, WebSignInOnlyForExactDirectTexts)
{
    struct Case {
        const char* text;
        bool web;
    };
    for (const Case& c : {Case{"direct", true}, Case{"mac-direct", true}, Case{"Direct", false},
                          Case{"mac-app-store", false}, Case{"app-store", false}, Case{"", false},
                          Case{" direct", false}}) {
        EXPECT_EQ(DistributionChannel{QString::fromUtf8(c.text)}.usesWebSignIn(), c.web) << c.text;
    }
    EXPECT_EQ(DistributionChannel{QString()}, DistributionChannel::unspecified());
    EXPECT_EQ(DistributionChannel{QStringLiteral("")}, DistributionChannel::unspecified());
}

TEST(DistributionChannel, JsonIsABareString)
{
    EXPECT_EQ(DistributionChannel::appStore().toJson(), QJsonValue(QStringLiteral("app-store")));
    EXPECT_EQ(DistributionChannel::fromJson(QJsonValue(QStringLiteral("beta")))->rawValue, QStringLiteral("beta"));
    EXPECT_FALSE(DistributionChannel::fromJson(QJsonValue(2)));
    EXPECT_FALSE(DistributionChannel::fromJson(QJsonValue()));
}

TEST(ClientPlatform, RawValuesAreExact)
{
    for (const ClientPlatform platform :
         {ClientPlatform::macos, ClientPlatform::ios, ClientPlatform::tvos, ClientPlatform::visionos,
          ClientPlatform::linux}) {
        EXPECT_EQ(clientPlatformFromRawValue(rawValue(platform)), platform);
        EXPECT_EQ(clientPlatformFromJson(clientPlatformToJson(platform)), platform);
    }
    EXPECT_EQ(rawValue(ClientPlatform::linux), QStringLiteral("linux"));
    for (const char16_t* other : {u"macOS", u"Linux", u"", u"windows", u" ios"}) {
        EXPECT_EQ(clientPlatformFromRawValue(other), std::nullopt);
        EXPECT_FALSE(clientPlatformFromJson(QJsonValue(QString::fromUtf16(other))));
    }
    EXPECT_FALSE(clientPlatformFromJson(QJsonValue(1)));
}
