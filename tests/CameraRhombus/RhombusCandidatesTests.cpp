#include "CameraRhombus/RhombusCameraCandidate.h"
#include "CameraRhombus/RhombusClient.h"

#include "Support/FakeServiceServer.h"
#include "Support/LogCapture.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::TestCertificate;

namespace {

RhombusOrganizationRecord organization()
{
    return RhombusOrganizationRecord::make(QUuid::fromString(u"0f8e6a52-3b1c-4d2e-9a7b-1c2d3e4f5a6b"_qs), u"Rhombus"_qs,
                                           u"key"_qs, RhombusRegion::unitedStates, std::nullopt, {}, {});
}

RhombusCameraCandidate candidate(std::optional<QString> high, std::optional<QString> low)
{
    RhombusCameraState camera{.uuid = u"k9x2"_qs};
    camera.hwVariation = u"CAMERA_R600_V2"_qs;
    camera.serialNumber = u""_qs;
    std::optional<RhombusRawStream> stream;
    if (high || low)
        stream = RhombusRawStream{.lanVideoUrl = high, .lanVideoLowResUrl = low};
    return RhombusCameraCandidate::make(organization(), camera, stream, std::nullopt);
}

struct Fixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};
    QDateTime clock = QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0), Qt::UTC);
    std::map<QByteArray, FakeAnswer> answers;

    Fixture()
    {
        answers["/api/camera/getMinimalCameraStateList"] = FakeAnswer::json(200, R"({"cameraStates":[
            {"uuid":"c10","name":"Cam 10","connectionStatus":"green","locationUuid":"l1"},
            {"uuid":"c2","name":"cam 2","connectionStatus":"RED","locationUuid":"l2"},
            {"uuid":"c3","serialNumber":"Bay","connectionStatus":"Green"},
            {"uuid":"c4","name":"Dock"}]})");
        answers["/api/camera/findAllRawHttpStreams"] = FakeAnswer::json(200, R"({"rawHttpStreams":[
            {"lanVideoUrl":"https://10.0.0.9/orphan"},
            {"deviceUuid":"c10","lanVideoUrl":"https://10.0.0.10:8443/first","lanVideoLowResUrl":"https://10.0.0.10:8443/first-low"},
            {"deviceUuid":"c10","lanVideoUrl":"https://10.0.0.10:8443/second"},
            {"deviceUuid":"c3","lanVideoUrl":"https://10.0.0.3/high"}]})");
        answers["/api/location/getLocations"] = FakeAnswer::json(200, R"({"locations":[{"uuid":"l1","name":"HQ"},{"uuid":"l2","name":""}]})");
        server.setHandler([this](const CapturedRequest& request) {
            const auto it = answers.find(request.target);
            return it == answers.end() ? FakeAnswer::json(404, "{}") : it->second;
        });
    }
    std::unique_ptr<RhombusClient> client()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(u"/api"_qs);
        return std::make_unique<RhombusClient>(organization(), RhombusClient::Options{
                                                                   .apiBaseURL = base, .sslConfiguration = tls,
                                                                   .now = [this] { return clock; }, .transport = {}});
    }
    int hits(const QByteArray& path) const
    {
        return int(std::count_if(server.requests().begin(), server.requests().end(),
                                 [&](const auto& request) { return request.target == path; }));
    }
};

RhombusCameraReference saved(const QString& cameraUUID, RhombusStreamQuality quality, std::optional<QString> url = {})
{
    RhombusCameraReference reference;
    reference.organizationID = organization().id;
    reference.cameraUUID = cameraUUID;
    reference.cameraName = u"Saved Name"_qs;
    reference.quality = quality;
    reference.streamURL = url;
    return reference;
}

} // namespace

TEST(RhombusCameraCandidate, DerivesOptionsAndReferences)
{
    const auto none = candidate(std::nullopt, std::nullopt);
    EXPECT_FALSE(none.hasUsableStream());
    EXPECT_EQ(none.stream(std::nullopt), std::nullopt);
    EXPECT_EQ(none.reference(std::nullopt).quality, RhombusStreamQuality::high);
    EXPECT_EQ(none.reference(RhombusStreamQuality::low).quality, RhombusStreamQuality::low);
    EXPECT_EQ(none.reference(RhombusStreamQuality::low).streamURL, std::nullopt);
    EXPECT_EQ(none.id(), u"0F8E6A52-3B1C-4D2E-9A7B-1C2D3E4F5A6B-k9x2"_qs);

    const auto lowOnly = candidate(u"rtsp://10.0.0.1/a"_qs, u"http://10.0.0.1/low"_qs);
    ASSERT_EQ(lowOnly.streams.size(), 1);
    EXPECT_EQ(lowOnly.stream(RhombusStreamQuality::high)->quality, RhombusStreamQuality::low);
    const auto reference = lowOnly.reference(RhombusStreamQuality::high);
    EXPECT_EQ(reference.quality, RhombusStreamQuality::low);
    EXPECT_EQ(reference.streamURL, u"http://10.0.0.1/low"_qs);
    EXPECT_EQ(reference.model, u"CAMERA_R600_V2"_qs);
    EXPECT_EQ(reference.cameraName, u"Rhombus Camera"_qs);
    EXPECT_EQ(reference.serialNumber, std::nullopt);
    EXPECT_EQ(reference.videoWidth, std::nullopt);

    const auto both = candidate(u"https://10.0.0.1/high"_qs, u"https://10.0.0.1/low"_qs);
    ASSERT_EQ(both.streams.size(), 2);
    EXPECT_EQ(both.streams[0].id(), u"high"_qs);
    EXPECT_EQ(both.streams[1].title(), u"Low quality"_qs);
    EXPECT_EQ(both.defaultStream()->quality, RhombusStreamQuality::high);
    EXPECT_EQ(both.stream(RhombusStreamQuality::low)->url, QUrl(u"https://10.0.0.1/low"_qs));
}

TEST(RhombusClientCandidates, SharesOneLoadAndCachesItFor30Seconds)
{
    Fixture f;
    auto client = f.client();
    auto first = client->cameraCandidates();
    auto second = client->cameraCandidates(true); // a forced refresh joins the running load
    const auto a = QCoro::waitFor(std::move(first));
    const auto b = QCoro::waitFor(std::move(second));
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(f.hits("/api/camera/getMinimalCameraStateList"), 1);
    EXPECT_EQ(f.hits("/api/camera/findAllRawHttpStreams"), 1);
    EXPECT_EQ(f.hits("/api/location/getLocations"), 1);

    QStringList names;
    for (const auto& c : *a)
        names.append(c.displayName());
    EXPECT_EQ(names, (QStringList{u"Bay"_qs, u"cam 2"_qs, u"Cam 10"_qs, u"Dock"_qs}));
    const auto& cam10 = (*a)[2];
    EXPECT_EQ(cam10.locationName, u"HQ"_qs);
    EXPECT_EQ(cam10.defaultStream()->url.path(), u"/first"_qs);
    EXPECT_EQ((*a)[1].locationName, std::nullopt); // an empty location name
    EXPECT_FALSE((*a)[3].hasUsableStream());

    f.clock = f.clock.addSecs(29);
    ASSERT_TRUE(QCoro::waitFor(client->cameraCandidates()).has_value());
    EXPECT_EQ(f.hits("/api/camera/getMinimalCameraStateList"), 1);
    f.clock = f.clock.addSecs(1);
    ASSERT_TRUE(QCoro::waitFor(client->cameraCandidates()).has_value());
    EXPECT_EQ(f.hits("/api/camera/getMinimalCameraStateList"), 2);
}

TEST(RhombusClientCandidates, OptionalLocationsMayFailButStreamsMayNot)
{
    Fixture f;
    f.answers["/api/location/getLocations"] = FakeAnswer::json(403, "{}");
    auto client = f.client();
    const auto loaded = QCoro::waitFor(client->cameraCandidates());
    ASSERT_TRUE(loaded.has_value());
    for (const auto& c : *loaded)
        EXPECT_EQ(c.locationName, std::nullopt);
    EXPECT_FALSE(client->hasAuthenticationFailure());

    f.answers["/api/camera/findAllRawHttpStreams"] = FakeAnswer::json(500, "{}");
    const auto failed = QCoro::waitFor(client->cameraCandidates(true));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().error().statusCode(), 500);
    // The earlier list still serves.
    EXPECT_TRUE(QCoro::waitFor(client->cameraCandidates()).has_value());
}

TEST(RhombusClientCandidates, ResolvesStreamAddresses)
{
    Fixture f;
    orlentis::test::LogCapture log(u"Rhombus"_qs);
    auto client = f.client();
    const auto high = QCoro::waitFor(client->streamURL(saved(u"c10"_qs, RhombusStreamQuality::low)));
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->path(), u"/first-low"_qs);
    const auto onlyHigh = QCoro::waitFor(client->streamURL(saved(u"c3"_qs, RhombusStreamQuality::low)));
    ASSERT_TRUE(onlyHigh.has_value());
    EXPECT_EQ(onlyHigh->path(), u"/high"_qs);

    const std::pair<QString, QString> failures[] = {
        {u"c2"_qs, u"Rhombus reports cam 2 is red. Playback will resume when it reconnects."_qs},
        {u"c4"_qs, u"Rhombus reports Dock is offline. Playback will resume when it reconnects."_qs},
        {u"gone"_qs, u"Rhombus no longer lists Saved Name. Choose the camera again from its organization."_qs},
    };
    for (const auto& [uuid, text] : failures) {
        const auto result = QCoro::waitFor(client->streamURL(saved(uuid, RhombusStreamQuality::high, u"https://10.1.1.1/s"_qs)));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().error().text(), text);
    }

    // The service cannot be asked: the saved address stands in, with a warning.
    Fixture g;
    g.answers["/api/camera/getMinimalCameraStateList"] = FakeAnswer{.status = 429, .headers = {{"Retry-After", "60"}}, .body = "{}"};
    auto limited = g.client();
    const auto fallback = QCoro::waitFor(limited->streamURL(saved(u"c10"_qs, RhombusStreamQuality::high, u"https://10.1.1.1/secret-path"_qs)));
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(*fallback, QUrl(u"https://10.1.1.1/secret-path"_qs));
    EXPECT_EQ(log.containing(u"using the saved address"_qs).size(), 1);
    EXPECT_FALSE(QCoro::waitFor(limited->streamURL(saved(u"c10"_qs, RhombusStreamQuality::high))).has_value());

    // A rejected key is never papered over.
    g.answers["/api/camera/getMinimalCameraStateList"] = FakeAnswer::json(401, "{}");
    g.clock = g.clock.addSecs(61);
    const auto rejected = QCoro::waitFor(limited->streamURL(saved(u"c10"_qs, RhombusStreamQuality::high, u"https://10.1.1.1/s"_qs)));
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().error().errorCase(), OrlentisError::Case::authenticationFailed);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"secret-path"_qs)) << line.toStdString();
}
