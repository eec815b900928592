#include "Models/SpaceID.h"
#include "SpaceMembership/SpaceDigest.h"
#include "SpaceMembership/SpaceMembershipHead.h"
#include "SpaceMembership/SpaceMembershipOperationID.h"
#include "SpaceMembership/SpaceNamespace.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

TEST(SpaceIdentifiers, NormalizeTheirTextOnce)
{
    const QString text = QStringLiteral(" \t6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E\n\u2028");
    EXPECT_EQ(SpaceID(text).rawValue, QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e"));
    EXPECT_EQ(SpaceDeviceID(text).rawValue, QStringLiteral("6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E"));
    EXPECT_EQ(SpaceMembershipOperationID(u" AbC ").rawValue, QStringLiteral("abc"));
    EXPECT_EQ(SpaceMembershipHead(u" AbC ").rawValue, QStringLiteral("abc"));
    EXPECT_EQ(SpaceID(u"   ").rawValue, QString());
    EXPECT_EQ(SpaceID(u"ABC"), SpaceID(u" abc\n"));
    EXPECT_EQ(qHash(SpaceID(u"ABC")), qHash(SpaceID(u" abc\n")));
}

TEST(SpaceIdentifiers, NewIdentifiersAreVersion4UUIDs)
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const auto a = SpaceMembershipOperationID::make();
    const auto b = SpaceMembershipOperationID::make();
    EXPECT_TRUE(shape.match(a.rawValue).hasMatch()) << a.rawValue.toStdString();
    EXPECT_TRUE(shape.match(SpaceID::make().rawValue).hasMatch());
    EXPECT_NE(a, b);
}

TEST(SpaceIdentifiers, HeadsSortInByteOrderAndNormalizeAsASet)
{
    EXPECT_LT(SpaceMembershipHead(u"0a"), SpaceMembershipHead(u"0b"));
    EXPECT_LT(SpaceMembershipHead(u"0b"), SpaceMembershipHead(u"a0"));
    const SpaceMembershipHead h1(u"01"), h2(u"02");
    EXPECT_EQ(SpaceMembershipHead::normalized({h2, h1, h2}), (std::vector{h1, h2}));
    EXPECT_EQ(SpaceMembershipHead::listText({h1, h2}), QStringLiteral("[01, 02]"));
    EXPECT_EQ(SpaceMembershipHead::listText({}), QStringLiteral("[]"));
}

TEST(SpaceDigest, HashesAndDerivesTheTailnetNamespace)
{
    EXPECT_EQ(SpaceDigest::sha256Hex(QByteArray()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const SpaceID space(u"6F1C2B9E-3D4A-4B5C-8D7E-9F0A1B2C3D4E ");
    EXPECT_EQ(SpaceNamespace::headscaleUserName(space), QStringLiteral("ol-a131a87bb4f5fcad1986c72f2d7cbdd8"));
    const SpaceID other = SpaceID::make();
    const QString name = SpaceNamespace::headscaleUserName(other);
    EXPECT_EQ(name.size(), 35);
    EXPECT_EQ(name.mid(3), SpaceDigest::sha256Hex(other.rawValue.toUtf8()).left(32));
}

TEST(SpaceDigest, WritesDatesAsMillisecondsInTheCanonicalForm)
{
    using nimbra::Date;
    const auto canonical = [](Date date) { return SpaceDigest::date(date, SpaceJsonForm::canonical, u"d")->numberText(); };
    EXPECT_EQ(canonical(Date::fromSecondsSince1970(1)), "1000");
    EXPECT_EQ(canonical(Date::fromSecondsSince1970(-1.5)), "-1500");
    EXPECT_EQ(canonical(Date::fromSecondsSinceReferenceDate(724000000.0)), "1702307200000");
    // (s + 978307200) x 1000: the other order gives 1743466497272 here.
    EXPECT_EQ(canonical(Date::fromSecondsSinceReferenceDate(765159297.272)), "1743466497271.9998");
    EXPECT_FALSE(SpaceDigest::date(Date::fromSecondsSinceReferenceDate(INFINITY), SpaceJsonForm::canonical, u"d"));
}

} // namespace
