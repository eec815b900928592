#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"

#include "GroupPlaybackTestSupport.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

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
