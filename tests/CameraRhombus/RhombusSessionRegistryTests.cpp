#include "CameraRhombus/RhombusSessionRegistry.h"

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

RhombusOrganizationRecord org(const QString& name, const QString& key, std::optional<QString> orgUUID = {})
{
    return RhombusOrganizationRecord::make(QUuid::createUuidV5(QUuid(), name), name, key, RhombusRegion::unitedStates,
                                           orgUUID, {}, {});
}

struct Fixture {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};

    Fixture()
    {
        server.setHandler([](const CapturedRequest& request) {
            if (request.header("x-auth-apikey") == QByteArray("bad"))
                return FakeAnswer::json(401, "{}");
            if (request.target == "/api/org/getOrgV2")
                return FakeAnswer::json(200, R"({"org":{"uuid":"svc-)" + request.header("x-auth-apikey").value_or("") + R"(","name":"Served"}})");
            if (request.target == "/api/camera/getMinimalCameraStateList")
                return FakeAnswer::json(200, R"({"cameraStates":[{"uuid":"c1","connectionStatus":"GREEN"}]})");
            if (request.target == "/api/camera/findAllRawHttpStreams")
                return FakeAnswer::json(200, R"({"rawHttpStreams":[{"deviceUuid":"c1","lanVideoUrl":"https://10.0.0.1/live"}]})");
            return FakeAnswer::json(200, "{}");
        });
    }
    RhombusClient::Options options()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({certificate->certificate});
        QUrl base = server.baseURL();
        base.setPath(u"/api"_qs);
        return {.apiBaseURL = base, .sslConfiguration = tls, .now = {}, .transport = {}};
    }
};

CameraRecord rhombusCamera(const RhombusOrganizationRecord& organization, std::optional<QString> orgUUID)
{
    CameraRecord camera;
    camera.name = u"Gate"_qs;
    RhombusCameraReference reference;
    reference.organizationID = organization.id;
    reference.orgUUID = orgUUID;
    reference.cameraUUID = u"c1"_qs;
    camera.rhombus = reference;
    return camera;
}

} // namespace

TEST(RhombusSessionRegistry, KeepsOneClientPerOrganization)
{
    orlentis::test::LogCapture log(u"RhombusRegistry"_qs);
    RhombusSessionRegistry registry;
    const auto alpha = org(u"Alpha"_qs, u"k1"_qs);
    const auto beta = org(u"Beta"_qs, u"k2"_qs);
    registry.configure({alpha, beta});
    EXPECT_EQ(registry.organizations().size(), 2);
    const auto first = registry.client(alpha);
    EXPECT_EQ(registry.client(alpha), first);

    auto rekeyed = alpha;
    rekeyed.apiKey = u"k9"_qs;
    registry.configure({rekeyed});
    EXPECT_EQ(registry.client(rekeyed), first);
    EXPECT_EQ(first->record().apiKey, u"k9"_qs);
    EXPECT_EQ(log.containing(u"Pruning stale Rhombus client organization="_qs + beta.id.toString(QUuid::WithoutBraces).toUpper()).size(), 1);

    registry.invalidate(QUuid::createUuid()); // no entry: nothing happens
    registry.configure({});
    EXPECT_TRUE(registry.organizations().isEmpty());
    EXPECT_EQ(log.containing(u"Pruning stale"_qs).size(), 2);
}

TEST(RhombusSessionRegistry, ListsOrganizationsSortedAndResolvesStreams)
{
    Fixture f;
    RhombusSessionRegistry registry(f.options());
    const auto site10 = org(u"Site 10"_qs, u"bad"_qs);
    const auto site2 = org(u"site 2"_qs, u"k2"_qs);
    const auto alpha = org(u"Rhombus"_qs, u"k3"_qs);
    auto results = QCoro::waitFor(registry.cameraCandidates({site10, site2, alpha}, false, false));
    QStringList names;
    for (const auto& result : results)
        names.append(std::visit([](const auto& r) { return r.organization.name; }, result));
    // The default-named organization takes the service's name.
    EXPECT_EQ(names, (QStringList{u"Served"_qs, u"site 2"_qs, u"Site 10"_qs}));
    ASSERT_TRUE(std::holds_alternative<RhombusOrganizationCameraError>(results[2]));
    EXPECT_EQ(std::get<RhombusOrganizationCameraError>(results[2]).message,
              OrlentisError::authenticationFailed(
                  u"Rhombus rejected the API key. Check the key and its permissions in the Rhombus Console."_qs)
                  .errorDescription());
    ASSERT_TRUE(std::holds_alternative<RhombusOrganizationCameraSnapshot>(results[1]));
    EXPECT_EQ(std::get<RhombusOrganizationCameraSnapshot>(results[1]).cameras.size(), 1);

    // Found by the service's organization UUID after the organization was added again.
    const auto readded = org(u"Readded"_qs, u"k4"_qs, u"svc-k4"_qs);
    const auto url = QCoro::waitFor(registry.streamURL(rhombusCamera(org(u"Deleted"_qs, u"x"_qs), u"svc-k4"_qs), QList{readded}));
    ASSERT_TRUE(url.has_value()) << url.error().error().errorDescription().toStdString();
    EXPECT_EQ(*url, QUrl(u"https://10.0.0.1/live"_qs));

    RhombusSessionRegistry empty(f.options());
    const auto missing = QCoro::waitFor(empty.streamURL(rhombusCamera(readded, std::nullopt)));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().error().text(),
              u"The Rhombus organization for Gate is not configured. Add the organization again, then choose the camera."_qs);
    CameraRecord plain;
    EXPECT_EQ(QCoro::waitFor(empty.streamURL(plain)).error().error().text(),
              u"This camera is missing its Rhombus reference. Edit the camera and choose it again from its organization."_qs);
}
