#include "SpaceMembership/SpaceDeviceRecord.h"
#include "SpaceMembership/SpaceNamespace.h"
#include "SpaceMembership/SpaceRecord.h"

#include <gtest/gtest.h>

using namespace orlentis;
using nimbra::Date;
using nimbra::json::ExactJsonValue;

namespace {

nimbra::json::Decoded<SpaceDeviceRecord> device(const QByteArray& members)
{
    return SpaceDeviceRecord::fromJson(*ExactJsonValue::read(R"({"id":"Mac-1","publicKey":"AQID","createdAt":1,"updatedAt":2)" + members + "}"));
}

TEST(SpaceDeviceRecord, DecodesDefaultsAndWritesRolesByRank)
{
    const std::pair<QByteArray, QByteArray> roleCases[] = {
        {"", R"(["member"])"},
        {R"(,"roles":[])", R"(["member"])"},
        {R"(,"roles":["owner","admin","admin"])", R"(["admin","owner"])"},
        {R"(,"roles":["viewer","owner"])", R"(["viewer","owner"])"},
    };
    for (const auto& [members, written] : roleCases) {
        const auto record = device(members);
        ASSERT_TRUE(record.has_value()) << members.constData();
        EXPECT_EQ(record->toJson(SpaceJsonForm::canonical)->member(u"roles")->write(), written);
    }
    const auto plain = *device(R"(,"displayName":" \n ")");
    EXPECT_EQ(plain.displayName, QStringLiteral("Device"));
    EXPECT_EQ(plain.status, SpaceDeviceStatus::active);
    EXPECT_EQ(plain.publicKey, QByteArray("\x01\x02\x03"));
    EXPECT_EQ(plain.toJson(SpaceJsonForm::canonical).value().write(),
              QByteArray(R"({"createdAt":978307201000,"displayName":"Device","id":"Mac-1","publicKey":"AQID","roles":["member"],"status":"active","updatedAt":978307202000})"));

    for (const QByteArray& members : {QByteArray(R"(,"roles":["Owner"])"), QByteArray(R"(,"status":"gone")"),
                                      QByteArray(R"(,"roles":"owner")"), QByteArray(R"(,"removedAt":"x")")})
        EXPECT_FALSE(device(members).has_value()) << members.constData();
    EXPECT_FALSE(SpaceDeviceRecord::fromJson(*ExactJsonValue::read(R"({"id":"a","publicKey":"","createdAt":1})")));
}

TEST(SpaceRecord, DecodesDefaultsAndNormalizesHeads)
{
    const auto record = SpaceRecord::fromJson(*ExactJsonValue::read(
        R"({"id":" ABC ","createdAt":1,"updatedAt":2.5,"membershipHeads":["0B","0a","0b"]})"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->id.rawValue, QStringLiteral("abc"));
    EXPECT_EQ(record->displayName, QStringLiteral("Home"));
    EXPECT_FALSE(record->settings.remoteAccessEnabled);
    EXPECT_EQ(record->schemaVersion, 1);
    EXPECT_EQ(record->tailnetNamespace, SpaceNamespace::headscaleUserName(SpaceID(u"abc")));
    EXPECT_EQ(record->membershipHeads, (std::vector{SpaceMembershipHead(u"0a"), SpaceMembershipHead(u"0b")}));
    EXPECT_EQ(record->toJson(SpaceJsonForm::canonical).value().write(),
              "{\"createdAt\":978307201000,\"displayName\":\"Home\",\"id\":\"abc\",\"membershipHeads\":[\"0a\",\"0b\"],"
              "\"schemaVersion\":1,\"settings\":{\"remoteAccessEnabled\":false},\"tailnetNamespace\":\""
                  + SpaceNamespace::headscaleUserName(SpaceID(u"abc")).toUtf8() + "\",\"updatedAt\":978307202500}");

    EXPECT_FALSE(SpaceRecord::fromJson(*ExactJsonValue::read(R"({"id":"abc","createdAt":1})")).has_value());
    const SpaceRecord made(SpaceID(u"abc"), u"  Office ", {}, 1, std::nullopt, std::nullopt, {}, Date::fromSecondsSinceReferenceDate(7));
    EXPECT_EQ(made.updatedAt, made.createdAt);
    EXPECT_EQ(made.displayName, QStringLiteral("Office"));
}

TEST(SpaceDeviceRecord, TransitionsChangeOnlyTheirFields)
{
    const Date created = Date::fromSecondsSinceReferenceDate(1);
    const Date later = Date::fromSecondsSinceReferenceDate(5);
    const SpaceDeviceRecord admin(SpaceDeviceID(u"d"), u"Desk", "k", {SpaceRole::admin}, SpaceDeviceStatus::active,
                                  SpaceDeviceID(u"o"), std::nullopt, created);
    EXPECT_TRUE(admin.canAdministerMembership());
    EXPECT_FALSE(admin.isOwner());
    EXPECT_TRUE(admin.hasRole(SpaceRole::member));
    EXPECT_FALSE(admin.hasRole(SpaceRole::owner));

    const auto left = admin.markingLeft(later);
    EXPECT_EQ(left.status, SpaceDeviceStatus::left);
    EXPECT_EQ(left.removedByDeviceID, SpaceDeviceID(u"d"));
    EXPECT_EQ(left.removedAt, later);
    const auto removed = left.markingRemoved(SpaceDeviceID(u"o"), Date::fromSecondsSinceReferenceDate(9));
    EXPECT_EQ(removed.status, SpaceDeviceStatus::removed);
    EXPECT_EQ(removed.removedByDeviceID, SpaceDeviceID(u"o"));
    EXPECT_EQ(removed.addedByDeviceID, SpaceDeviceID(u"o"));
    EXPECT_EQ(removed.createdAt, created);

    EXPECT_FALSE(admin.revoking(SpaceRole::admin, later).has_value());
    const auto unchanged = admin.revoking(SpaceRole::viewer, later);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(unchanged->roles, admin.roles);
    EXPECT_EQ(unchanged->updatedAt, later);
    EXPECT_EQ(admin.granting(SpaceRole::admin, later).roles, admin.roles);
    EXPECT_EQ(admin.renamed(u" \n ", later).displayName, QStringLiteral("Device"));
    EXPECT_EQ(admin.renamed(u"  Den ", later).displayName, QStringLiteral("Den"));

    const SpaceDeviceRecord removedOwner(SpaceDeviceID(u"x"), u"", "k", {SpaceRole::owner}, SpaceDeviceStatus::removed,
                                         std::nullopt, std::nullopt, created);
    EXPECT_TRUE(removedOwner.isOwner());
    EXPECT_FALSE(removedOwner.isActive());
}

} // namespace
