#include "Models/RhombusCameraReference.h"
#include "Models/RhombusOrganizationRecord.h"

#include "NimbraCore/UuidText.h"

#include "TestJson.h"

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kOrgA = *nimbra::parseUuid(u"ABCDEF01-2345-4678-89AB-CDEF01234567");
const QUuid kOrgB = *nimbra::parseUuid(u"11111111-2222-4333-8444-555555555555");

RhombusOrganizationRecord organization(const QUuid& id, RhombusRegion region, const QString& key,
                                       std::optional<QString> orgUUID)
{
    return RhombusOrganizationRecord::make(id, QStringLiteral("Org"), key, region, orgUUID, {}, {});
}

RhombusCameraReference camera(const QUuid& organization, const QString& cameraUUID, std::optional<QString> serial = {})
{
    RhombusCameraReference reference;
    reference.organizationID = organization;
    reference.cameraUUID = cameraUUID;
    reference.serialNumber = serial;
    return RhombusCameraReference::make(reference);
}

} // namespace

TEST(RhombusRegion, RawValuesTitlesAndHosts)
{
    EXPECT_EQ(rhombusRegionFromRawValue(u"eu"), RhombusRegion::europe);
    EXPECT_EQ(rhombusRegionFromRawValue(u"EU"), std::nullopt);
    EXPECT_EQ(title(RhombusRegion::unitedStates), QStringLiteral("United States"));
    for (const RhombusRegion region : kAllRhombusRegions) {
        EXPECT_FALSE(apiHost(region).isEmpty());
        EXPECT_EQ(apiBaseURL(region).toString(), QStringLiteral("https://") + apiHost(region) + QStringLiteral("/api"));
    }
    EXPECT_NE(apiHost(RhombusRegion::unitedStates), apiHost(RhombusRegion::europe));
    EXPECT_EQ(rhombusStreamQualityFromRawValue(u"High"), std::nullopt);
    EXPECT_EQ(title(RhombusStreamQuality::low), QStringLiteral("Low quality"));
}

TEST(RhombusOrganizationRecord, DecodeDefaultsAndNormalises)
{
    const nimbra::Date before = nimbra::Date::now();
    const auto minimal = decoded<RhombusOrganizationRecord>(R"({"id":"abcdef01-2345-4678-89ab-cdef01234567","region":"eu"})");
    EXPECT_EQ(minimal.name, QStringLiteral("Rhombus"));
    EXPECT_EQ(minimal.apiKey, QString());
    EXPECT_EQ(minimal.orgUUID, std::nullopt);
    EXPECT_EQ(minimal.region, RhombusRegion::europe);
    EXPECT_GE(minimal.createdAt, before);
    EXPECT_EQ(minimal.updatedAt, minimal.createdAt);
    EXPECT_FALSE(minimal.toJson().contains(QStringLiteral("orgUUID")));

    const auto trimmed = decoded<RhombusOrganizationRecord>(
        R"({"id":"ABCDEF01-2345-4678-89AB-CDEF01234567","name":"   ","apiKey":" k ","orgUUID":"  "})");
    EXPECT_EQ(trimmed.name, QStringLiteral("Rhombus"));
    EXPECT_EQ(trimmed.apiKey, QStringLiteral("k"));
    EXPECT_EQ(trimmed.orgUUID, std::nullopt);
    EXPECT_EQ(trimmed.region, RhombusRegion::unitedStates);

    const QByteArray full = R"({"apiKey":"key-1","createdAt":787000000,"id":"ABCDEF01-2345-4678-89AB-CDEF01234567",)"
                            R"("name":"Head Office","orgUUID":"aBcD-1","region":"us","updatedAt":787000123.25})";
    EXPECT_EQ(written(decoded<RhombusOrganizationRecord>(full).toJson()), full);

    for (const char* bad : {R"({"region":"us"})", R"({"id":"ABCDEF01-2345-4678-89AB-CDEF01234567","region":"US"})",
                            R"({"id":"ABCDEF01-2345-4678-89AB-CDEF01234567","apiKey":1})"})
        EXPECT_FALSE(decodes<RhombusOrganizationRecord>(bad)) << bad;
}

TEST(RhombusOrganizationRecord, Matching)
{
    struct Case {
        const char* what;
        RhombusOrganizationRecord mine, theirs;
        bool matches;
    };
    const Case cases[] = {
        {"different orgUUIDs, same key", organization(kOrgA, RhombusRegion::unitedStates, QStringLiteral("k"), QStringLiteral("o1")),
         organization(kOrgB, RhombusRegion::unitedStates, QStringLiteral("k"), QStringLiteral("o2")), false},
        {"same orgUUID", organization(kOrgA, RhombusRegion::unitedStates, QStringLiteral("k1"), QStringLiteral("o1")),
         organization(kOrgB, RhombusRegion::unitedStates, QStringLiteral("k2"), QStringLiteral("o1")), true},
        {"one orgUUID absent, same key", organization(kOrgA, RhombusRegion::europe, QStringLiteral("k"), QStringLiteral("o1")),
         organization(kOrgB, RhombusRegion::europe, QStringLiteral("k"), {}), true},
        {"both keys empty", organization(kOrgA, RhombusRegion::europe, QString(), {}),
         organization(kOrgB, RhombusRegion::europe, QString(), {}), false},
        {"regions differ", organization(kOrgA, RhombusRegion::europe, QStringLiteral("k"), {}),
         organization(kOrgB, RhombusRegion::unitedStates, QStringLiteral("k"), {}), false},
        {"same id", organization(kOrgA, RhombusRegion::europe, QStringLiteral("k"), QStringLiteral("o1")),
         organization(kOrgA, RhombusRegion::unitedStates, QStringLiteral("x"), QStringLiteral("o2")), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mine.matches(c.theirs), c.matches) << c.what;
    EXPECT_TRUE(organization(kOrgA, RhombusRegion::europe, QStringLiteral("k"), {})
                    .hasSameConnection(organization(kOrgB, RhombusRegion::europe, QStringLiteral("k"), QStringLiteral("o"))));
}

TEST(RhombusCameraReference, DecodeDefaultsAndStoredForm)
{
    const auto minimal = decoded<RhombusCameraReference>(R"({"organizationID":"ABCDEF01-2345-4678-89AB-CDEF01234567","cameraUUID":" c1 ","serialNumber":" ","model":""})");
    EXPECT_EQ(minimal.cameraName, QStringLiteral("Rhombus Camera"));
    EXPECT_EQ(minimal.quality, RhombusStreamQuality::high);
    EXPECT_EQ(minimal.cameraUUID, QStringLiteral("c1"));
    EXPECT_EQ(minimal.serialNumber, std::nullopt);
    EXPECT_EQ(minimal.model, std::nullopt);
    EXPECT_EQ(sortedKeys(minimal.toJson()), (QStringList{QStringLiteral("cameraName"), QStringLiteral("cameraUUID"),
                                                         QStringLiteral("organizationID"), QStringLiteral("quality")}));

    const QByteArray full = R"({"cameraName":"Lobby","cameraUUID":"AbC123","lanAddress":"10.1.2.3","locationName":"HQ",)"
                            R"("locationUUID":"L1","macAddress":"00:11:22:33:44:55","model":"CAMERA_R200","orgUUID":"o1",)"
                            R"("organizationID":"ABCDEF01-2345-4678-89AB-CDEF01234567","quality":"low","serialNumber":"RS1",)"
                            R"("streamURL":"https:\/\/10.1.2.3\/stream","videoHeight":1080,"videoWidth":1920})";
    EXPECT_EQ(written(decoded<RhombusCameraReference>(full).toJson()), full);

    for (const char* bad : {R"({"organizationID":"ABCDEF01-2345-4678-89AB-CDEF01234567"})",
                            R"({"organizationID":"ABCDEF01-2345-4678-89AB-CDEF01234567","cameraUUID":"c","quality":"medium"})",
                            R"({"organizationID":"ABCDEF01-2345-4678-89AB-CDEF01234567","cameraUUID":"c","videoWidth":"1"})",
                            R"({"cameraUUID":"c"})"})
        EXPECT_FALSE(decodes<RhombusCameraReference>(bad)) << bad;
}

TEST(RhombusCameraReference, EndpointModelNameAndMatching)
{
    auto reference = camera(kOrgA, QStringLiteral("AbC123"));
    reference.quality = RhombusStreamQuality::low;
    EXPECT_EQ(reference.endpointString(), QStringLiteral("rhombus://abcdef01-2345-4678-89ab-cdef01234567/AbC123?quality=low"));

    EXPECT_EQ(reference.modelName(), std::nullopt);
    const std::pair<const char*, const char*> models[] = {{"CAMERA_X_2", "X 2"}, {"camera_x", "camera x"}, {"CAMERA_", ""}};
    for (const auto& [code, name] : models) {
        reference.model = QString::fromUtf8(code);
        EXPECT_EQ(reference.modelName(), QString::fromUtf8(name)) << code;
    }

    EXPECT_TRUE(camera(kOrgA, QStringLiteral("c1"), QStringLiteral("SER")).matches(camera(kOrgB, QStringLiteral("c9"), QStringLiteral("ser"))));
    EXPECT_FALSE(camera(kOrgA, QStringLiteral("c1")).matches(camera(kOrgA, QStringLiteral("c2"))));
    EXPECT_FALSE(camera(kOrgA, QStringLiteral("c1")).matches(camera(kOrgA, QStringLiteral("C1"))));
    EXPECT_FALSE(camera(kOrgA, QStringLiteral("c1")).matches(camera(kOrgB, QStringLiteral("c1"))));
    auto viaService = camera(kOrgB, QStringLiteral("c1"));
    viaService.orgUUID = QStringLiteral("svc");
    auto mine = camera(kOrgA, QStringLiteral("c1"));
    mine.orgUUID = QStringLiteral("svc");
    EXPECT_TRUE(mine.matches(viaService));
}
