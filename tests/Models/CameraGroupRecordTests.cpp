#include "Models/CameraGroupRecord.h"

#include "NimbraCore/UuidText.h"

#include "TestJson.h"

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kA = *nimbra::parseUuid(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kB = *nimbra::parseUuid(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kC = *nimbra::parseUuid(u"CCCCCCCC-0000-4000-8000-000000000003");

CameraGroupRecord groupOf(std::initializer_list<CameraGroupEntry> entries)
{
    return CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Yard"), CameraGroupLayoutMode::automatic, 10,
                                   QList<CameraGroupEntry>(entries), {}, {});
}

QList<QUuid> cameras(const CameraGroupRecord& group)
{
    QList<QUuid> result;
    for (const CameraGroupEntry& entry : group.entries)
        result.append(entry.cameraID);
    return result;
}

QList<int> scales(const CameraGroupRecord& group)
{
    QList<int> result;
    for (const CameraGroupEntry& entry : group.entries)
        result.append(entry.tileScale);
    return result;
}

} // namespace

TEST(CameraGroupRecord, DecodeDefaultsAndClamps)
{
    const auto minimal = decoded<CameraGroupRecord>(R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Yard"})");
    EXPECT_EQ(minimal.layoutMode, CameraGroupLayoutMode::automatic);
    EXPECT_EQ(minimal.groupScale, 1);
    EXPECT_TRUE(minimal.entries.isEmpty());
    EXPECT_EQ(minimal.updatedAt, minimal.createdAt);

    const auto clamped = decoded<CameraGroupRecord>(
        R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Yard","groupScale":3,"createdAt":5,
            "entries":[{"cameraID":"BBBBBBBB-0000-4000-8000-000000000002","tileScale":12},
                       {"cameraID":"CCCCCCCC-0000-4000-8000-000000000003","tileScale":0}]})");
    EXPECT_EQ(clamped.groupScale, 3);
    EXPECT_EQ(scales(clamped), (QList<int>{10, 1}));
    EXPECT_EQ(clamped.updatedAt, nimbra::Date::fromSecondsSinceReferenceDate(5));
    EXPECT_EQ(decoded<CameraGroupRecord>(R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","groupScale":0})").groupScale, 1);
    EXPECT_EQ(decoded<CameraGroupRecord>(R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","groupScale":25})").groupScale, 10);

    // An entry stored without an identifier gets a new one at every decode.
    const QByteArray noEntryID = R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","entries":[{"cameraID":"BBBBBBBB-0000-4000-8000-000000000002"}]})";
    const auto first = decoded<CameraGroupRecord>(noEntryID);
    const auto second = decoded<CameraGroupRecord>(noEntryID);
    ASSERT_EQ(first.entries.size(), 1);
    EXPECT_NE(first.entries[0].id, second.entries[0].id);
    EXPECT_EQ(first.entries[0].orientation, CameraOrientation::identity());

    for (const char* bad : {R"({"name":"Y"})", R"({"id":"AAAAAAAA-0000-4000-8000-000000000001"})",
                            R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","layoutMode":"Custom"})",
                            R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","entries":[{"tileScale":1}]})",
                            R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","entries":[5]})",
                            R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Y","groupScale":"2"})"}) {
        EXPECT_FALSE(decodes<CameraGroupRecord>(bad)) << bad;
    }
}

TEST(CameraGroupRecord, GoldenRoundTrip)
{
    const QByteArray stored =
        R"({"createdAt":787000000,"entries":[{"audioPlaybackEnabled":true,"cameraID":"BBBBBBBB-0000-4000-8000-000000000002",)"
        R"("id":"DDDDDDDD-0000-4000-8000-000000000004","orientation":{"isFlippedHorizontally":false,"isFlippedVertically":false,)"
        R"("quarterTurns":1},"tileScale":2}],"groupScale":3,"id":"AAAAAAAA-0000-4000-8000-000000000001",)"
        R"("layoutMode":"custom","name":"Yard","updatedAt":787000010.75})";
    EXPECT_EQ(written(decoded<CameraGroupRecord>(stored).toJson()), stored);
}

TEST(CameraGroupRecord, SetCameraIDsKeepsTileSettings)
{
    CameraGroupRecord group = groupOf({CameraGroupEntry::make(QUuid::createUuid(), kA, 3, true),
                                       CameraGroupEntry::make(QUuid::createUuid(), kC)});
    const CameraGroupEntry entryA = group.entries[0];
    group.setCameraIDs({kB, kA});
    ASSERT_EQ(cameras(group), (QList<QUuid>{kB, kA}));
    EXPECT_EQ(group.entries[1], entryA);
    EXPECT_EQ(group.entries[0].tileScale, 1);
    EXPECT_FALSE(group.entries[0].audioPlaybackEnabled);
    EXPECT_EQ(group.layoutMode, CameraGroupLayoutMode::automatic);

    group.setCameraIDs({});
    EXPECT_TRUE(group.entries.isEmpty());
}

TEST(CameraGroupRecord, SetCameraIDsWithRepeatsKeepsFirstPlaces)
{
    const CameraGroupEntry firstA = CameraGroupEntry::make(QUuid::createUuid(), kA, 4);
    CameraGroupRecord group = groupOf({firstA, CameraGroupEntry::make(QUuid::createUuid(), kB),
                                       CameraGroupEntry::make(QUuid::createUuid(), kA, 7)});
    group.setCameraIDs({kA, kB, kA, kC, kC});
    ASSERT_EQ(cameras(group), (QList<QUuid>{kA, kB, kC}));
    EXPECT_EQ(group.entries[0], firstA);
    EXPECT_NE(group.entries[0].id, group.entries[2].id);
}

TEST(CameraGroupRecord, ScaleEdits)
{
    CameraGroupRecord group = groupOf({CameraGroupEntry::make(QUuid::createUuid(), kA, 1),
                                       CameraGroupEntry::make(QUuid::createUuid(), kB, 3),
                                       CameraGroupEntry::make(QUuid::createUuid(), kC, 5)});
    group.setGroupScale(2);
    EXPECT_EQ(group.layoutMode, CameraGroupLayoutMode::custom);
    EXPECT_EQ(scales(group), (QList<int>{1, 2, 2}));
    group.setGroupScale(0);
    EXPECT_EQ(group.groupScale, 1);
    EXPECT_EQ(scales(group), (QList<int>{1, 1, 1}));

    group.setGroupScale(4);
    group.setTileScale(7, group.entries[1].id);
    EXPECT_EQ(group.entries[1].tileScale, 4);
    group.setTileScale(-3, group.entries[1].id);
    EXPECT_EQ(group.entries[1].tileScale, 1);

    group.resetAutomaticLayout();
    EXPECT_EQ(group.layoutMode, CameraGroupLayoutMode::automatic);
    EXPECT_EQ(group.groupScale, 1);
    EXPECT_EQ(scales(group), (QList<int>{1, 1, 1}));

    group.setTileScale(3, QUuid::createUuid());
    EXPECT_EQ(group.layoutMode, CameraGroupLayoutMode::automatic);

    group.setAudioPlaybackEnabled(true, group.entries[2].id);
    group.setOrientation(CameraOrientation::make(2), group.entries[2].id);
    EXPECT_TRUE(group.entries[2].audioPlaybackEnabled);
    EXPECT_EQ(group.entries[2].orientation.quarterTurns, 2);
    EXPECT_EQ(group.layoutMode, CameraGroupLayoutMode::automatic);
    const CameraGroupRecord before = group;
    group.setAudioPlaybackEnabled(false, QUuid::createUuid());
    EXPECT_EQ(group, before);
}

TEST(CameraGroupRecord, MoveEntry)
{
    const CameraGroupRecord start = groupOf({CameraGroupEntry::make(QUuid::createUuid(), kA),
                                             CameraGroupEntry::make(QUuid::createUuid(), kB),
                                             CameraGroupEntry::make(QUuid::createUuid(), kC)});
    const QUuid a = start.entries[0].id, b = start.entries[1].id, c = start.entries[2].id;
    struct Case {
        QUuid moved, before;
        QList<QUuid> order;
    };
    const Case cases[] = {
        {c, a, {kC, kA, kB}},
        {a, c, {kB, kA, kC}},
        {a, b, {kA, kB, kC}},
        {a, a, {kA, kB, kC}},
        {a, QUuid::createUuid(), {kA, kB, kC}},
    };
    for (const Case& test : cases) {
        CameraGroupRecord group = start;
        group.moveEntry(test.moved, test.before);
        EXPECT_EQ(cameras(group), test.order);
    }
}
