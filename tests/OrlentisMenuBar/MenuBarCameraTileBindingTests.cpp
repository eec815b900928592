#include "OrlentisMenuBar/MenuBarCameraGrid.h"
#include "OrlentisMenuBar/MenuBarCameraPanel.h"
#include "OrlentisMenuBar/MenuBarCameraTile.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

using namespace orlentis;

namespace {

// A session that takes the memory of the last one deleted, so a new session surely lands at the
// address of one just gone.
class RecycledSession : public CameraPlaybackSessionModel {
public:
    using CameraPlaybackSessionModel::CameraPlaybackSessionModel;

    static void* operator new(std::size_t size)
    {
        if (!freed().empty()) {
            void* block = freed().back();
            freed().pop_back();
            ++recycled;
            return block;
        }
        return ::operator new(size);
    }
    static void operator delete(void* block) { freed().push_back(block); }
    static void releaseAll()
    {
        for (void* block : freed())
            ::operator delete(block);
        freed().clear();
        recycled = 0;
    }
    static std::vector<void*>& freed()
    {
        static std::vector<void*> blocks;
        return blocks;
    }
    static inline int recycled = 0;
};

class MenuBarCameraTileBindingTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        RecycledSession::releaseAll();
        catalog = std::make_unique<CameraCatalog>(spaceStore(), &CameraSnapshotStore::shared(), clock);
        preferences = std::make_unique<MenuBarPreferences>(store, spaceStore());
    }
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RecycledSession::releaseAll();
        CatalogFixture::TearDown();
    }

    MenuBarCameraPanel::Context context()
    {
        return MenuBarCameraPanel::Context{
            .preferences = preferences.get(),
            .catalog = catalog.get(),
            .uniFiSystemCatalog = nullptr,
            .settingsRequests = nullptr,
            .showLibraryWindow = {},
            .openCameraWindow = {},
            .makeSession =
                [this](const CameraRecord& record) -> CameraPlaybackSessionModel* {
                    CameraPlaybackSessionModel::Environment environment;
                    environment.playback = harness.dependencies();
                    environment.permits = [](ManagedFeature) { return true; };
                    return new RecycledSession(record.id, record, std::nullopt, 16.0 / 9.0, environment);
                },
        };
    }

    test::PlaybackHarness harness;
    std::unique_ptr<CameraCatalog> catalog;
    std::unique_ptr<MenuBarPreferences> preferences;
    std::unique_ptr<MenuBarCameraPanel> panel;
};

} // namespace

// Each change of the chosen cameras leaves one tile per live session and none for a session that
// went, also when a new session takes the memory of a deleted one.
TEST_F(MenuBarCameraTileBindingTest, EveryTileShowsTheLiveSessionOfItsCamera)
{
    const auto a = test::rtspCamera("Porch"), b = test::rtspCamera("Yard");
    for (const auto& record : {a, b})
        test::finished(catalog->upsert(record));
    struct Case {
        const char* name;
        QList<QList<QUuid>> steps;
        int recycled; // new sessions made in freed memory
    };
    const std::initializer_list<Case> cases{
        {"A, none, A", {{a.id}, {}, {a.id}}, 1},
        {"A, none, B", {{a.id}, {}, {b.id}}, 1},
        {"A and B, none, A", {{a.id, b.id}, {}, {a.id}}, 1},
        {"A, A and B", {{a.id}, {a.id, b.id}}, 0},
    };
    for (const auto& [name, steps, recycled] : cases) {
        SCOPED_TRACE(name);
        RecycledSession::releaseAll();
        preferences->setCameraIDs(steps.front());
        panel = std::make_unique<MenuBarCameraPanel>(context());
        panel->show();
        ASSERT_TRUE(test::waitUntil([&] { return panel->model().isOpen(); }));
        for (qsizetype step = 0; step < steps.size(); ++step) {
            SCOPED_TRACE(step);
            QList<QPointer<CameraPlaybackSessionModel>> before;
            for (auto* session : panel->model().sessions())
                before.append(session);
            preferences->setCameraIDs(steps[step]);
            // The dropped sessions are deleted before the next step, so their memory is free.
            ASSERT_TRUE(test::waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                for (const auto& session : before) {
                    if (session && !panel->model().sessions().contains(session.data()))
                        return false;
                }
                return true;
            }));
            const auto sessions = panel->model().sessions();
            ASSERT_EQ(sessions.size(), steps[step].size());
            QSet<CameraPlaybackSessionModel*> bound;
            for (auto* tile : panel->grid()->tiles()) {
                if (!tile->session()) {
                    ADD_FAILURE() << "a tile of a deleted session";
                    continue;
                }
                EXPECT_TRUE(sessions.contains(tile->session())) << "a tile of a dropped session";
                EXPECT_EQ(tile->accessibleName(), tile->session()->camera().name);
                bound.insert(tile->session());
            }
            EXPECT_EQ(bound.size(), sessions.size()) << "one tile per session";
            EXPECT_EQ(panel->grid()->tiles().size(), sessions.size());
        }
        EXPECT_EQ(RecycledSession::recycled, recycled) << "new sessions in the memory of deleted ones";
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
