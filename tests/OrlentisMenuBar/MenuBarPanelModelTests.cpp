#include "OrlentisMenuBar/MenuBarPanelModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "Support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;
using test::rtspCamera;

namespace {

class MenuBarPanelModelTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CameraCatalog>(spaceStore(), &CameraSnapshotStore::shared(), clock);
        model = std::make_unique<MenuBarPanelModel>(*catalog, nullptr, [this](const CameraRecord& record) {
            CameraPlaybackSessionModel::Environment environment;
            environment.playback = harness.dependencies();
            environment.permits = [](ManagedFeature) { return true; };
            made.append(record);
            return new CameraPlaybackSessionModel(record.id, record, std::nullopt, 16.0 / 9.0, environment);
        });
    }
    void TearDown() override
    {
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CatalogFixture::TearDown();
    }

    // Sessions the playback actually opened (the fake camera's session starts).
    int started() const
    {
        int count = 0;
        for (const auto& session : harness.sessions)
            count += session->starts;
        return count;
    }
    int stopped() const
    {
        int count = 0;
        for (const auto& session : harness.sessions)
            count += session->stops;
        return count;
    }
    QList<QUuid> sessionCameras() const
    {
        QList<QUuid> ids;
        for (auto* session : model->sessions())
            ids.append(session->camera().id);
        return ids;
    }

    test::PlaybackHarness harness;
    std::unique_ptr<CameraCatalog> catalog;
    std::unique_ptr<MenuBarPanelModel> model;
    QList<CameraRecord> made;
    const CameraRecord front = rtspCamera("Front"), back = rtspCamera("Back"), yard = rtspCamera("Yard");
};

} // namespace

TEST_F(MenuBarPanelModelTest, SessionsExistOnlyWhileOpen)
{
    test::LogCapture log(QStringLiteral("MenuBar"));
    model->update({{front, back}});
    EXPECT_TRUE(model->sessions().isEmpty());
    EXPECT_TRUE(made.isEmpty());

    model->panelOpened();
    model->panelOpened();
    EXPECT_EQ(sessionCameras(), (QList<QUuid>{front.id, back.id}));
    EXPECT_EQ(made.size(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return started() == 2; }));
    EXPECT_EQ(log.containing(QStringLiteral("Menu bar panel opened cameras=2")).size(), 1);

    model->panelClosed();
    model->panelClosed();
    EXPECT_TRUE(model->sessions().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return stopped() == 2; }));
    EXPECT_EQ(log.containing(QStringLiteral("Menu bar panel closed")).size(), 1);

    // A change while closed only records the choice; the next opening makes fresh sessions.
    model->update({{yard}});
    EXPECT_EQ(made.size(), 2);
    model->panelOpened();
    EXPECT_EQ(sessionCameras(), QList<QUuid>{yard.id});
    EXPECT_EQ(made.size(), 3);
}

TEST_F(MenuBarPanelModelTest, OpeningWithNoCamerasLogsZero)
{
    test::LogCapture log(QStringLiteral("MenuBar"));
    model->panelOpened();
    EXPECT_TRUE(model->sessions().isEmpty());
    EXPECT_EQ(log.containing(QStringLiteral("Menu bar panel opened cameras=0")).size(), 1);
}

TEST_F(MenuBarPanelModelTest, ReorderAddAndRemoveReconcileWithoutRestarting)
{
    model->update({{front, back}});
    model->panelOpened();
    ASSERT_TRUE(test::waitUntil([&] { return started() == 2; }));
    const auto before = model->sessions();

    model->update({{back, front}});
    EXPECT_EQ(model->sessions(), (QList<CameraPlaybackSessionModel*>{before[1], before[0]}));
    model->update({{back, front, yard}});
    ASSERT_TRUE(test::waitUntil([&] { return started() == 3; }));
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(stopped(), 0);

    model->update({{back, yard}});
    EXPECT_EQ(sessionCameras(), (QList<QUuid>{back.id, yard.id}));
    EXPECT_TRUE(before[1]->didStop() == false && before[0]->didStop());
    ASSERT_TRUE(test::waitUntil([&] { return stopped() == 1; }));
    EXPECT_EQ(started(), 3);
}

TEST_F(MenuBarPanelModelTest, RenameKeepsTheSessionButChangedConnectionReplacesIt)
{
    model->update({{front}});
    model->panelOpened();
    ASSERT_TRUE(test::waitUntil([&] { return started() == 1; }));
    auto* first = model->sessions().value(0);

    CameraRecord renamed = front;
    renamed.name = QStringLiteral("Front Porch");
    model->update({{renamed}});
    EXPECT_EQ(model->sessions().value(0), first);
    EXPECT_EQ(made.size(), 1);

    // A new password (or address, or transport) must not leave the old record streaming.
    CameraRecord edited = renamed;
    edited.password = QStringLiteral("new-secret");
    model->update({{edited}});
    ASSERT_EQ(model->sessions().size(), 1);
    EXPECT_NE(model->sessions().value(0), first);
    EXPECT_EQ(model->sessions().value(0)->camera().password, QStringLiteral("new-secret"));
    ASSERT_TRUE(test::waitUntil([&] { return started() == 2 && stopped() == 1; }));
}

TEST_F(MenuBarPanelModelTest, OpeningDuringTerminationPublishesButStartsNothing)
{
    model->update({{front}});
    QCoro::waitFor(CameraPlaybackSessionModel::stopAll());
    model->panelOpened();
    EXPECT_EQ(model->sessions().size(), 1);
    EXPECT_FALSE(model->sessions().value(0)->didStart());
    model->panelClosed();
    CameraPlaybackSessionModel::resetTerminationForTesting();
}

TEST(MenuBarPanelModelSizes, RoundHalvesAwayAndDropWhatDoesNotFit)
{
    EXPECT_EQ(MenuBarPanelModel::roundedVideoSize({1279.5, 719.5}), QSize(1280, 720));
    EXPECT_EQ(MenuBarPanelModel::roundedVideoSize({640.4, 360}), QSize(640, 360));
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e12})
        EXPECT_FALSE(MenuBarPanelModel::roundedVideoSize({bad, 10})) << bad;
}
