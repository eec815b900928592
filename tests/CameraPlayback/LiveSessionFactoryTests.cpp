#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraPlayback/OnvifStreamRegistry.h"

#include "PlaybackTestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

class InertSession final : public LiveStreamSession {
public:
    std::shared_ptr<LiveEventStream> events() const override { return m_events; }
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> stop() override { co_return; }

private:
    std::shared_ptr<LiveEventStream> m_events = std::make_shared<LiveEventStream>(8);
};

class FixedDeviceClient final : public OnvifDeviceClient {
public:
    std::optional<OrlentisError> failure;

    QCoro::Task<OnvifStreamRegistry::Result> resolveStream(std::optional<QString>) override
    {
        if (failure)
            co_return std::unexpected(*failure);
        co_return OnvifResolvedStream{QStringLiteral("rtsp://10.0.0.9/media?token=abc"), QStringLiteral("p1"),
                                      QStringLiteral("http://10.0.0.9/onvif/media")};
    }
    QCoro::Task<std::expected<void, OrlentisError>> setSynchronizationPoint(QString, QString) override
    {
        co_return std::expected<void, OrlentisError>{};
    }
};

CameraRecord camera(CameraConnectionKind kind, QString endpoint)
{
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.kind = kind;
    record.endpoint = std::move(endpoint);
    record.username = QStringLiteral("viewer");
    record.password = QStringLiteral("pa ss");
    record.transport = CameraTransportMode::udp;
    record.useSRTP = true;
    return record;
}

struct FactoryFixture {
    std::optional<OrlentisError> deviceFailure;
    OnvifStreamRegistry registry{nullptr, 3s, [this](const QUrl&, const QString&, const QString&) {
                                     auto client = std::make_shared<FixedDeviceClient>();
                                     client->failure = deviceFailure;
                                     return client;
                                 }};
    std::vector<LiveSessionFactory::RtspSessionRequest> requests;
    int identityReads = 0;

    LiveSessionFactory factory()
    {
        LiveSessionFactory::Dependencies dependencies;
        dependencies.makeRtspSession = [this](const LiveSessionFactory::RtspSessionRequest& request) {
            requests.push_back(request);
            return std::make_shared<InertSession>();
        };
        dependencies.onvifStreams = &registry;
        dependencies.hostDeviceID = [this]() -> std::expected<QString, OrlentisError> {
            ++identityReads;
            return QStringLiteral("HOST");
        };
        dependencies.makeAttachedSession = [](const AttachedCameraReference&, const QString&)
            -> std::expected<std::shared_ptr<LiveStreamSession>, OrlentisError> { return std::make_shared<InertSession>(); };
        return LiveSessionFactory(std::move(dependencies));
    }
};

} // namespace

TEST(LiveSessionFactoryTests, RtspAndOnvifCamerasGetStandardRtspSessionsWithoutSRTP)
{
    struct Case {
        CameraConnectionKind kind;
        QString endpoint;
        QString expectedURL;
    };
    const Case cases[] = {
        {CameraConnectionKind::rtsp, QStringLiteral(" 10.0.0.4:554/live "), QStringLiteral("rtsp://viewer:pa%20ss@10.0.0.4:554/live")},
        {CameraConnectionKind::onvif, QStringLiteral("10.0.0.9"), QStringLiteral("rtsp://10.0.0.9/media?token=abc")},
    };
    for (const auto& c : cases) {
        FactoryFixture fixture;
        const auto made = QCoro::waitFor(fixture.factory().make(camera(c.kind, c.endpoint), {}));
        ASSERT_TRUE(made.has_value());
        EXPECT_NE(made->session, nullptr);
        ASSERT_EQ(fixture.requests.size(), 1u);
        const LiveSessionFactory::RtspSessionRequest expected{c.expectedURL, QStringLiteral("viewer"), QStringLiteral("pa ss"),
                                                              RtspRtpBehavior::standard, std::nullopt, false,
                                                              CameraTransportMode::udp, 4s};
        EXPECT_EQ(fixture.requests[0], expected);
    }
}

TEST(LiveSessionFactoryTests, LogsShowAddressesOnlyRedactedAndOnvifLogsBeforeResolving)
{
    test::PlaybackLogCapture log(QStringLiteral("LiveSessionFactory"));
    FactoryFixture fixture;
    auto record = camera(CameraConnectionKind::rtsp, QStringLiteral("rtsp://10.0.0.4/live?key=hush"));
    ASSERT_TRUE(QCoro::waitFor(fixture.factory().make(record, {})).has_value());
    auto onvif = camera(CameraConnectionKind::onvif, QStringLiteral("http://"));
    onvif.profileToken = QString();
    EXPECT_FALSE(QCoro::waitFor(fixture.factory().make(onvif, {})).has_value());

    const auto rtspLines = log.containing(QStringLiteral("Creating RTSP live session camera="));
    ASSERT_EQ(rtspLines.size(), 1);
    EXPECT_FALSE(rtspLines[0].contains(QStringLiteral("hush")));
    EXPECT_FALSE(rtspLines[0].contains(QStringLiteral("pa ss")));
    EXPECT_FALSE(rtspLines[0].contains(QStringLiteral("pa%20ss")));
    EXPECT_TRUE(rtspLines[0].endsWith(QStringLiteral(" transport=udp")));
    const auto onvifLines = log.containing(QStringLiteral("Creating ONVIF live session camera="));
    ASSERT_EQ(onvifLines.size(), 1);
    EXPECT_TRUE(onvifLines[0].contains(QStringLiteral(" profileSelected=true ")));
}

TEST(LiveSessionFactoryTests, RefusalsCarryFinishedSentencesAndCreateNothing)
{
    struct Case {
        CameraRecord record;
        OrlentisError::Case errorCase;
        QString text;
    };
    auto attachedWithoutReference = camera(CameraConnectionKind::attached, QString());
    const Case cases[] = {
        {camera(CameraConnectionKind::rtsp, QStringLiteral("rtsp:///nohost")), OrlentisError::Case::invalidConfiguration,
         QStringLiteral("Invalid RTSP URL")},
        {attachedWithoutReference, OrlentisError::Case::invalidConfiguration,
         QStringLiteral("The attached camera has no device reference. Select it again on its host device.")},
        {camera(CameraConnectionKind::uniFiProtect, QStringLiteral("x")), OrlentisError::Case::unsupportedPlatform,
         QStringLiteral("UniFi Protect cameras cannot be played in this version. Add the camera with its RTSP address instead.")},
        {camera(CameraConnectionKind::rhombus, QStringLiteral("x")), OrlentisError::Case::unsupportedPlatform,
         QStringLiteral("Rhombus cameras cannot be played in this version.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FactoryFixture fixture;
        const auto made = QCoro::waitFor(fixture.factory().make(c.record, {}));
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().errorCase(), c.errorCase);
        EXPECT_EQ(made.error().text(), c.text);
        EXPECT_TRUE(fixture.requests.empty());
        EXPECT_EQ(fixture.identityReads, 0);
    }
}

TEST(LiveSessionFactoryTests, AnOnvifAddressThatAnswersNotAsOnvifIsSaidInWordsAndRetried)
{
    struct Case {
        OrlentisError answer;
        OrlentisError::Case errorCase;
        QString text;
    };
    const Case cases[] = {
        {OrlentisError::networkInvalidResponse(), OrlentisError::Case::failed, LiveSessionFactory::kNotONVIFSentence},
        {OrlentisError::authenticationFailed(QStringLiteral("The camera at 10.0.0.9 refused the user name or password.")),
         OrlentisError::Case::authenticationFailed, QStringLiteral("The camera at 10.0.0.9 refused the user name or password.")},
    };
    for (const auto& c : cases) {
        FactoryFixture fixture;
        fixture.deviceFailure = c.answer;
        const auto made = QCoro::waitFor(fixture.factory().make(camera(CameraConnectionKind::onvif, QStringLiteral("10.0.0.9")), {}));
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().errorCase(), c.errorCase);
        EXPECT_TRUE(made.error().errorDescription().endsWith(c.text)) << made.error().errorDescription().toStdString();
        EXPECT_TRUE(fixture.requests.empty());
    }
    // Retried as a camera still starting would be; a refused login stays final.
    EXPECT_TRUE(LivePlaybackViewModel::isRecoverableStartupFailure(OrlentisError::failed(LiveSessionFactory::kNotONVIFSentence)));
}
