#include "NimbraCore/NimbraConfiguration.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(NimbraConfiguration, ApiURLAppendsProjectAndVersionSegments)
{
    struct Case {
        const char* base;
        const char* project;
        const char* expected;
    };
    for (const Case& c : {
             Case{"https://api.example.com", "orlentis", "https://api.example.com/orlentis/v1"},
             Case{"https://api.example.com/", "orlentis", "https://api.example.com/orlentis/v1"},
             Case{"https://api.example.com/base", "orlentis", "https://api.example.com/base/orlentis/v1"},
             Case{"https://api.example.com", "a/b?c", "https://api.example.com/a%2Fb%3Fc/v1"},
         }) {
        const NimbraConfiguration configuration{QString::fromUtf8(c.project), QUrl(QString::fromUtf8(c.base)),
                                                QStringLiteral("com.tessmor.orlentis.auth")};
        EXPECT_EQ(configuration.apiURL().toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.base;
    }
}

TEST(NimbraConfiguration, EndpointPathFollowsTheVersionSegment)
{
    const NimbraConfiguration configuration{QStringLiteral("orlentis"), NimbraConfiguration::productionBaseURL(),
                                            QStringLiteral("com.tessmor.orlentis.auth")};
    QUrl endpoint = configuration.apiURL();
    endpoint.setPath(endpoint.path() + QStringLiteral("/devices/check-in"));
    EXPECT_TRUE(endpoint.path().endsWith(u"/orlentis/v1/devices/check-in"));
    EXPECT_EQ(endpoint.host(), NimbraConfiguration::productionBaseURL().host());
}

TEST(NimbraConfiguration, BaseAddressesAreDistinctHttpsHostsWithoutPath)
{
    for (const QUrl& url : {NimbraConfiguration::productionBaseURL(), NimbraConfiguration::stagingBaseURL()}) {
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_TRUE(url.path().isEmpty());
    }
    EXPECT_NE(NimbraConfiguration::productionBaseURL().host(), NimbraConfiguration::stagingBaseURL().host());
}
