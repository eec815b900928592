#include "Orlentis/LaunchRequest.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

TEST(LaunchRequestTest, ParsesWhatALaunchCanAskFor)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B"));
    EXPECT_EQ(LaunchRequest::parse({}), LaunchRequest{});
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("--camera"), QStringLiteral("0e2d3a4b-1c2d-4e5f-8a9b-0c1d2e3f4a5b")}),
              (LaunchRequest{LaunchRequest::Kind::camera, id, {}}));
    EXPECT_EQ(LaunchRequest::parse({QStringLiteral("--group"), QStringLiteral("{0E2D3A4B-1C2D-4E5F-8A9B-0C1D2E3F4A5B}")}),
              (LaunchRequest{LaunchRequest::Kind::group, id, {}}));
    const QString callback = QStringLiteral("com.tessmor.orlentis.auth://callback?state=x&ticket=y");
    EXPECT_EQ(LaunchRequest::parse({callback}), (LaunchRequest{LaunchRequest::Kind::signInCallback, {}, callback}));

    for (const QStringList& bad : {QStringList{QStringLiteral("--camera")},
                                   QStringList{QStringLiteral("--camera"), QStringLiteral("not-a-uuid")},
                                   QStringList{QStringLiteral("--group"), QStringLiteral("a"), QStringLiteral("b")},
                                   QStringList{QStringLiteral("https://example.com/")},
                                   QStringList{QStringLiteral("--unknown")},
                                   QStringList{QStringLiteral("com.tessmor.orlentis.auth:") + QString(5000, u'x')}})
        EXPECT_FALSE(LaunchRequest::parse(bad)) << bad.join(u' ').toStdString();

    const LaunchRequest camera{LaunchRequest::Kind::camera, id, {}};
    EXPECT_EQ(LaunchRequest::parse(camera.arguments()), camera);
}

} // namespace
