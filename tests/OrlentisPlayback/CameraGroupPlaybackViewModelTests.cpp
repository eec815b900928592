#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"

#include "GroupPlaybackTestSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

class CameraGroupPlaybackViewModelTest : public test::GroupPlaybackFixture {
protected:
    void refresh(CameraGroupPlaybackViewModel& model, QSizeF viewport = {1280, 720})
    {
        QCoro::waitFor(model.refreshGroupSnapshot(viewport, 1));
    }
};

TEST_F(CameraGroupPlaybackViewModelTest, PlaysTheEntriesWhoseCamerasExistStartingAndStoppingOnce)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto group = addGroup({a, b});
    group.entries.append(CameraGroupEntry::make(QUuid::createUuid(), QUuid::createUuid()));
    auto model = make(group);
    ASSERT_EQ(model->items().size(), 2u);
    EXPECT_EQ(model->items()[0]->id(), group.entries[0].id);
    EXPECT_EQ(model->group().entries.size(), 3);

    model->stop(false, QStringLiteral("early"));
    model->start();
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    model->stop(false, QStringLiteral("group playback view disappeared"));
    model->stop(true, QStringLiteral("again"));
    model->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 2u);
}

TEST_F(CameraGroupPlaybackViewModelTest, EditsApplyToTheCatalogsCurrentRecordAndNeverRecreateAGoneGroup)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto group = addGroup({a});
    auto model = make(group);

    // The group editor adds a camera and renames the group while the window is open.
    test::finished(groups.update(group.id, [&](CameraGroupRecord& record) {
        record.name = QStringLiteral("Back Yard");
        record.setCameraIDs({a.id, b.id});
    }));
    model->updateGroup([](CameraGroupRecord& record) { record.setGroupScale(3); });
    auto stored = groups.group(group.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->groupScale, 3);
    EXPECT_EQ(stored->name, QStringLiteral("Back Yard"));
    EXPECT_EQ(stored->entries.size(), 2);
    EXPECT_EQ(model->group(), *stored);

    // Deleted elsewhere: a later edit in the window shows but writes nothing back.
    test::finished(groups.remove(*stored));
    model->updateGroup([](CameraGroupRecord& record) { record.setGroupScale(5); });
    EXPECT_EQ(model->group().groupScale, 5);
    EXPECT_FALSE(groups.group(group.id));
    test::finished(groups.load());
    EXPECT_FALSE(groups.group(group.id));
}

TEST_F(CameraGroupPlaybackViewModelTest, ADeletedCameraStopsItsTileAndLetsItsSessionGo)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto model = make(addGroup({a, b}));
    model->start();
    streamAll(*model);
    QPointer<CameraPlaybackSessionModel> gone = model->items()[0];
    auto goneSession = harness.sessions[0];
    auto keptSession = harness.sessions[1];

    test::finished(cameras.remove(a));
    ASSERT_EQ(model->items().size(), 1u);
    EXPECT_EQ(model->items()[0]->camera().id, b.id);
    EXPECT_TRUE(test::waitUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(goneSession->stops + int(goneSession->cancels.size()) > 0);
    EXPECT_EQ(keptSession->stops, 0);
    EXPECT_TRUE(keptSession->cancels.empty());
}

TEST_F(CameraGroupPlaybackViewModelTest, GroupImageCadenceFollowsTheMonotonicClock)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto group = addGroup({a, b});
    auto model = make(group);
    model->start();
    streamAll(*model);
    pictures.emplace(a.id, CameraSnapshot(QByteArray("a"), clock->now()));

    monotonic->advance(2s);
    refresh(*model);
    EXPECT_TRUE(composed.empty());

    monotonic->advance(3s); // 5 s: B has no picture yet, and the first image waits for it
    refresh(*model);
    EXPECT_TRUE(composed.empty());

    monotonic->advance(7s); // 12 s: composed from what there is
    refresh(*model);
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(composed[0].size(), 2u);
    EXPECT_TRUE(composed[0][0].snapshot);
    EXPECT_FALSE(composed[0][1].snapshot);
    EXPECT_EQ(saved, std::vector<QUuid>{group.id});

    monotonic->advance(20s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 1u);

    // A wall clock stepped back an hour changes nothing: 31 s have passed.
    clock->set(clock->now().addingSeconds(-3600));
    monotonic->advance(11s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 2u);

    model->stop(false, QStringLiteral("done"));
    monotonic->advance(60s);
    refresh(*model);
    EXPECT_EQ(composed.size(), 2u);
}

TEST_F(CameraGroupPlaybackViewModelTest, TilesOutsideTheViewportAreLeftOutOfTheGroupImage)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    auto group = addGroup({a, b});
    group.layoutMode = CameraGroupLayoutMode::custom;
    group.groupScale = 1;
    auto model = make(group);
    model->start();
    streamAll(*model);
    pictures.emplace(a.id, CameraSnapshot(QByteArray("a"), clock->now()));
    pictures.emplace(b.id, CameraSnapshot(QByteArray("b"), clock->now()));
    monotonic->advance(4s);
    // One column: A covers the 1280×720 viewport, B starts right at its bottom edge.
    refresh(*model);
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(composed[0].size(), 1u);
    EXPECT_EQ(composed[0][0].frame, QRectF(0, 0, 1280, 720));
}

// Tiles that leave part of the window's height empty sit in its middle: the band above equals the
// one below, on the device pixel grid; tiles that fill or overflow it start at its top.
TEST_F(CameraGroupPlaybackViewModelTest, AMosaicShorterThanItsWindowIsCentred)
{
    struct Case {
        int cameras;
        CameraGroupLayoutMode mode;
        QSizeF viewport;
        double displayScale;
    };
    const Case cases[] = {
        {2, CameraGroupLayoutMode::automatic, {1280, 720}, 1},  {3, CameraGroupLayoutMode::automatic, {1280, 720}, 1},
        {2, CameraGroupLayoutMode::automatic, {1281, 901}, 2},  {3, CameraGroupLayoutMode::automatic, {1920, 1200}, 1.5},
        {1, CameraGroupLayoutMode::automatic, {1280, 1000}, 1}, {2, CameraGroupLayoutMode::custom, {1280, 2000}, 1},
        {2, CameraGroupLayoutMode::custom, {1280, 720}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cameras << " cameras in " << c.viewport.width() << "x" << c.viewport.height()
                                        << " at " << c.displayScale);
        QList<CameraRecord> cameras;
        for (int i = 0; i < c.cameras; ++i)
            cameras.append(addCamera(QStringLiteral("Camera %1").arg(i)));
        auto group = addGroup(cameras);
        group.layoutMode = c.mode;
        group.groupScale = 1;
        auto model = make(group);
        const CameraMosaicLayoutResult result = model->layout(c.viewport, c.displayScale);
        ASSERT_EQ(result.frames.size(), c.cameras);
        double top = c.viewport.height();
        double bottom = 0;
        for (const auto& frame : result.frames) {
            top = std::min(top, frame.frame.top());
            bottom = std::max(bottom, frame.frame.bottom());
            const double scaled = frame.frame.top() * c.displayScale;
            EXPECT_EQ(scaled, std::round(scaled)) << "on the device pixel grid";
        }
        if (bottom - top >= c.viewport.height()) {
            EXPECT_EQ(top, 0) << "a full or overflowing mosaic starts at the top";
        } else {
            EXPECT_GT(top, 0);
            EXPECT_LE(std::abs(top - (c.viewport.height() - bottom)), 1.0 / c.displayScale) << "bands above and below";
        }
    }
}

TEST_F(CameraGroupPlaybackViewModelTest, ReorderKeepsTheSessionsAndTileEditsPersist)
{
    const auto a = addCamera(QStringLiteral("A"));
    const auto b = addCamera(QStringLiteral("B"));
    const auto c = addCamera(QStringLiteral("C"));
    const auto group = addGroup({a, b, c});
    auto model = make(group);
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 3; }));
    const auto before = model->items();

    const QUuid last = group.entries[2].id;
    model->updateGroup([&](CameraGroupRecord& record) { record.moveEntry(last, group.entries[0].id); });
    model->reorderItems();
    const std::vector<CameraPlaybackSessionModel*> expected{before[2], before[0], before[1]};
    EXPECT_EQ(model->items(), expected);
    EXPECT_EQ(groups.group(group.id)->entries[0].id, last);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 3u);

    // A tile scale edit turns an automatic group custom; audio is taken from the stored entry.
    model->updateTileScale(1, group.entries[1].id);
    EXPECT_EQ(groups.group(group.id)->layoutMode, CameraGroupLayoutMode::custom);
    model->toggleAudio(group.entries[1].id);
    EXPECT_TRUE(model->entry(group.entries[1].id)->audioPlaybackEnabled);
    EXPECT_TRUE(model->session(group.entries[1].id)->playback().audioPlaybackEnabled());
    EXPECT_TRUE(groups.group(group.id)->entries[2].audioPlaybackEnabled);
}

} // namespace
