#include "OrlentisMenuBar/MenuBarCameraGrid.h"
#include "OrlentisMenuBar/MenuBarCameraPanel.h"
#include "OrlentisMenuBar/MenuBarCameraTile.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPlayback/LivePlaybackTestDoubles.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace orlentis;
using test::rtspCamera;

namespace {

class MenuBarCameraPanelTest : public test::CatalogFixture {
protected:
    void SetUp() override
    {
        catalog = std::make_unique<CameraCatalog>(spaceStore(), &CameraSnapshotStore::shared(), clock);
        preferences = std::make_unique<MenuBarPreferences>(store, spaceStore());
    }
    void TearDown() override
    {
        extra.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CatalogFixture::TearDown();
    }

    MenuBarCameraPanel::Context context()
    {
        return MenuBarCameraPanel::Context{
            .preferences = preferences.get(),
            .catalog = catalog.get(),
            .uniFiSystemCatalog = nullptr,
            .settingsRequests = &requests,
            .showLibraryWindow = [this] { ++libraryShown; },
            .openCameraWindow = [this](const QUuid& id) { openedWindows.append(id); },
            .makeSession =
                [this](const CameraRecord& record) {
                    CameraPlaybackSessionModel::Environment environment;
                    environment.playback = harness.dependencies();
                    environment.permits = [](ManagedFeature) { return true; };
                    return new CameraPlaybackSessionModel(record.id, record, std::nullopt, 16.0 / 9.0, environment);
                },
        };
    }
    void add(const QList<CameraRecord>& records)
    {
        for (const auto& record : records)
            test::finished(catalog->upsert(record));
    }
    QAbstractButton* button(QWidget* root, const QString& name)
    {
        for (auto* candidate : root->findChildren<QAbstractButton*>(name)) {
            if (candidate->isVisibleTo(root))
                return candidate;
        }
        return nullptr;
    }

    test::PlaybackHarness harness;
    std::unique_ptr<CameraCatalog> catalog;
    std::unique_ptr<MenuBarPreferences> preferences;
    SettingsRequests requests;
    int libraryShown = 0;
    QList<QUuid> openedWindows;
    std::unique_ptr<MenuBarCameraPanel> panel;
    std::unique_ptr<MenuBarExtra> extra;
};

} // namespace

TEST(MenuBarCameraGridLayout, ColumnsAndTileSizesFollowTheCount)
{
    struct Case {
        int count, columns, tile, width;
    };
    for (const auto& [count, columns, tile, width] :
         std::initializer_list<Case>{{1, 1, 360, 380}, {2, 1, 360, 380}, {3, 2, 272, 570}, {4, 2, 272, 570},
                                     {5, 3, 232, 728}, {9, 3, 232, 728}}) {
        const auto layout = MenuBarCameraGrid::layoutFor(count);
        EXPECT_EQ(layout.columns, columns) << count;
        EXPECT_EQ(layout.tileWidth, tile) << count;
        EXPECT_EQ(layout.width, width) << count;
    }
    EXPECT_EQ(MenuBarCameraTile::heightFor(360, 16.0 / 9.0), 203);
    EXPECT_EQ(MenuBarCameraTile::heightFor(272, 16.0 / 9.0), 153);
    EXPECT_EQ(MenuBarCameraTile::heightFor(232, 16.0 / 9.0), 131);
    EXPECT_EQ(MenuBarCameraTile::heightFor(360, 4.0 / 3.0), 270);
    EXPECT_EQ(MenuBarCameraTile::heightFor(360, 9.0 / 16.0), 360);
}

TEST_F(MenuBarCameraPanelTest, EmptyStatesLeadToTheLibraryOrToSettings)
{
    preferences->setCamera(QUuid::createUuid(), true); // chosen, but no longer in the library
    panel = std::make_unique<MenuBarCameraPanel>(context());
    EXPECT_EQ(panel->contentState(), QStringLiteral("noCameras"));
    EXPECT_EQ(panel->width(), MenuBarCameraPanel::kEmptyWidth);
    QSignalSpy closes(panel.get(), &MenuBarCameraPanel::closeRequested);
    button(panel.get(), QStringLiteral("emptyStateAction"))->click();
    EXPECT_EQ(libraryShown, 1);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_FALSE(requests.pending());

    add({rtspCamera("Front")});
    EXPECT_EQ(panel->contentState(), QStringLiteral("noCamerasChosen"));
    button(panel.get(), QStringLiteral("emptyStateAction"))->click();
    ASSERT_TRUE(requests.pending());
    EXPECT_EQ(requests.pending()->section, QStringLiteral("menuBar"));
    const QUuid first = requests.pending()->id;
    button(panel.get(), QStringLiteral("footerSettings"))->click();
    ASSERT_TRUE(requests.pending());
    EXPECT_EQ(requests.pending()->section, std::nullopt);
    EXPECT_NE(requests.pending()->id, first);
    EXPECT_EQ(libraryShown, 3);
    EXPECT_EQ(closes.count(), 3);
}

TEST_F(MenuBarCameraPanelTest, ShowingTheWindowPlaysTheChosenCamerasAndHidingStopsThem)
{
    const auto a = rtspCamera("Camera 10"), b = rtspCamera("camera 2"), c = rtspCamera("Yard");
    add({a, b, c});
    preferences->setCameraIDs({a.id, b.id, c.id});
    panel = std::make_unique<MenuBarCameraPanel>(context());
    EXPECT_EQ(panel->contentState(), QStringLiteral("grid"));
    // Until the window is shown the cells are placeholders and nothing streams.
    EXPECT_TRUE(panel->grid()->tiles().isEmpty());
    EXPECT_EQ(panel->grid()->findChildren<QWidget*>(QStringLiteral("menuBarCameraPlaceholder")).size(), 3);

    panel->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->grid()->tiles().size() == 3; }));
    EXPECT_EQ(panel->grid()->width(), 570);
    const auto tiles = panel->grid()->tiles();
    QStringList names;
    for (auto* session : panel->model().sessions())
        names.append(session->camera().name);
    EXPECT_EQ(names, (QStringList{"camera 2", "Camera 10", "Yard"}));
    for (auto* tile : tiles)
        EXPECT_EQ(tile->size(), QSize(272, 153));
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 3; }));

    panel->hide();
    ASSERT_TRUE(test::waitUntil([&] { return panel->model().sessions().isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        int stops = 0;
        for (const auto& session : harness.sessions)
            stops += session->stops;
        return stops == 3;
    }));
}

// Counts the widgets a watched widget gains.
class ChildrenAdded : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::ChildAdded ? 1 : 0;
        return false;
    }
};

// An open panel destroyed with its window (as at quit) stops its cameras and lays nothing out
// again: the window's other widgets may be gone by then.
TEST_F(MenuBarCameraPanelTest, APanelDestroyedWithItsWindowStopsItsCamerasAndBuildsNothing)
{
    const auto a = rtspCamera("Porch"), b = rtspCamera("Yard");
    add({a, b});
    preferences->setCameraIDs({a.id, b.id});
    auto window = std::make_unique<QWidget>();
    auto* panel = new MenuBarCameraPanel(context(), window.get());
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->grid()->tiles().size() == 2 && harness.sessions.size() == 2; }));
    ChildrenAdded added;
    panel->grid()->installEventFilter(&added);

    window.reset();
    EXPECT_EQ(added.count, 0) << "no placeholder is built in a window being destroyed";
    ASSERT_TRUE(test::waitUntil([&] {
        int stops = 0;
        for (const auto& session : harness.sessions)
            stops += session->stops;
        return stops == 2;
    })) << "the cameras stop";
}

TEST_F(MenuBarCameraPanelTest, TileOverlaysFollowTheSession)
{
    const auto a = rtspCamera("Porch");
    add({a});
    preferences->setCamera(a.id, true);
    panel = std::make_unique<MenuBarCameraPanel>(context());
    panel->show();
    ASSERT_TRUE(test::waitUntil([&] { return panel->grid()->tiles().size() == 1 && harness.sessions.size() == 1; }));
    MenuBarCameraTile* tile = panel->grid()->tiles().front();
    EXPECT_EQ(tile->size(), QSize(360, 203));
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("Porch"));
    auto& fake = *harness.sessions.front();

    fake.yield(LiveStreamStatus::connecting());
    ASSERT_TRUE(test::waitUntil([&] { return tile->showsSpinner(); }));
    EXPECT_FALSE(tile->showsError());
    fake.yield(LiveStreamStatus::streaming());
    ASSERT_TRUE(test::waitUntil([&] { return !tile->showsSpinner(); }));

    // Audio on shows the bar without hover, labelled to mute.
    EXPECT_EQ(tile->barOpacity(), 0.0);
    tile->session()->playback().setAudioPlaybackEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return tile->barOpacity() == 1.0; }));
    auto* audio = tile->findChild<QAbstractButton*>(QStringLiteral("tileAudio"));
    EXPECT_EQ(audio->accessibleName(), QStringLiteral("Mute"));
    audio->click();
    ASSERT_TRUE(test::waitUntil([&] { return audio->accessibleName() == QStringLiteral("Unmute"); }));

    // Opening the camera's window closes the panel first.
    QSignalSpy closes(panel.get(), &MenuBarCameraPanel::closeRequested);
    QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_EQ(openedWindows, QList<QUuid>{a.id});
    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(panel->model().sessions().isEmpty());
}

TEST_F(MenuBarCameraPanelTest, WithoutATrayTheWindowMenuOffersThePanelAsAToolWindow)
{
    add({rtspCamera("Front")});
    extra = std::make_unique<MenuBarExtra>(MenuBarExtra::Context{
        .panel = context(),
        .openSettings = {},
        .quit = {},
        .hostedSpaceReadOnly = [] { return false; },
        .trayAvailable = [] { return false; },
        .windowActions = {},
    });
    EXPECT_FALSE(extra->usesTray());
    EXPECT_FALSE(extra->isInserted());
    QSignalSpy insertion(extra.get(), &MenuBarExtra::insertionChanged);
    preferences->setEnabled(true);
    ASSERT_EQ(insertion.count(), 1);
    EXPECT_TRUE(insertion.front().front().toBool());
    extra->showPanel();
    EXPECT_TRUE(extra->panelWindow()->isVisible());
    EXPECT_TRUE(extra->panelWindow()->windowFlags().testFlag(Qt::Tool));
    ASSERT_TRUE(test::waitUntil([&] { return extra->panel()->model().isOpen(); }));
    extra->panelWindow()->close();
    ASSERT_TRUE(test::waitUntil([&] { return !extra->panel()->model().isOpen(); }));
}

// The desktop's tray starts after the application: the next look finds it, the icon shows, the
// Window menu's offer goes (the insertion is announced again), and the panel opens as the tray's
// popup instead of the tool window it was. When the tray goes again, so do the icon and its popup:
// the panel is a tool window from the Window menu once more.
TEST_F(MenuBarCameraPanelTest, ATrayThatStartsLaterIsFoundAndOneThatGoesIsLeft)
{
    add({rtspCamera("Front")});
    preferences->setEnabled(true);
    bool tray = false;
    extra = std::make_unique<MenuBarExtra>(MenuBarExtra::Context{
        .panel = context(),
        .openSettings = {},
        .quit = {},
        .hostedSpaceReadOnly = [] { return false; },
        .trayAvailable = [&] { return tray; },
        .windowActions = {},
    });
    EXPECT_FALSE(extra->usesTray());
    EXPECT_FALSE(extra->trayIcon());
    extra->showPanel();
    EXPECT_TRUE(extra->panelWindow()->windowFlags().testFlag(Qt::Tool));
    extra->hidePanel();
    extra->lookForTray();
    EXPECT_FALSE(extra->usesTray()) << "no tray yet";

    QSignalSpy insertion(extra.get(), &MenuBarExtra::insertionChanged);
    tray = true;
    extra->lookForTray();
    EXPECT_TRUE(extra->usesTray());
    ASSERT_TRUE(extra->trayIcon());
    EXPECT_TRUE(extra->trayIcon()->isVisible());
    ASSERT_TRUE(extra->trayMenu());
    EXPECT_EQ(insertion.count(), 1);
    extra->showPanel();
    EXPECT_TRUE(extra->panelWindow()->windowFlags().testFlag(Qt::Popup));

    QSignalSpy trayChanges(extra.get(), &MenuBarExtra::trayChanged);
    extra->checkTrayStillThere();
    EXPECT_TRUE(extra->usesTray()) << "the tray is still there";
    tray = false;
    extra->checkTrayStillThere();
    EXPECT_FALSE(extra->usesTray());
    EXPECT_FALSE(extra->showsTrayIcon());
    EXPECT_FALSE(extra->trayIcon());
    ASSERT_EQ(trayChanges.count(), 1);
    EXPECT_FALSE(trayChanges.front().front().toBool());
    EXPECT_EQ(insertion.count(), 2) << "the Window menu offers the panel again";
    EXPECT_FALSE(extra->panel()->model().isOpen()) << "the popup went with the icon";
    extra->showPanel();
    EXPECT_TRUE(extra->panelWindow()->windowFlags().testFlag(Qt::Tool));
    extra->hidePanel();
}

// A tray draws the icon's pixmap as it is, on a panel of its own colour, which is often dark
// whatever the application's scheme: the glyph stands out on dark and light panels alike. A
// StatusNotifier host that finds the theme's symbolic icon by name colours it itself.
TEST_F(MenuBarCameraPanelTest, TheTrayIconShowsOnDarkAndLightPanels)
{
    preferences->setEnabled(true);
    extra = std::make_unique<MenuBarExtra>(MenuBarExtra::Context{
        .panel = context(),
        .openSettings = {},
        .quit = {},
        .hostedSpaceReadOnly = [] { return false; },
        .trayAvailable = [] { return true; },
        .windowActions = {},
    });
    ASSERT_TRUE(extra->trayIcon());
    const QIcon icon = extra->trayIcon()->icon();
    if (!icon.name().isEmpty()) {
        EXPECT_EQ(icon.name(), QString::fromLatin1(MenuBarExtra::kSymbolicIconName));
        return;
    }
    const auto luma = [](QColor colour) { return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF(); };
    for (const char* panelColour : {"#000000", "#242424", "#31363b", "#ececec", "#ffffff"}) {
        for (const int size : {16, 22, 32}) {
            SCOPED_TRACE(std::string(panelColour) + " at " + std::to_string(size) + " px");
            const QColor panelFill(QString::fromLatin1(panelColour));
            QImage shown(size, size, QImage::Format_ARGB32);
            shown.fill(panelFill);
            {
                QPainter painter(&shown);
                painter.drawPixmap(0, 0, icon.pixmap(QSize(size, size), 1.0));
            }
            // Pixels that stand apart from the panel as text on it does (a third of the range).
            int apart = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    apart += std::abs(luma(shown.pixelColor(x, y)) - luma(panelFill)) >= 0.33 ? 1 : 0;
            }
            EXPECT_GE(apart, size * size / 8) << apart << " of " << size * size << " pixels stand out";
        }
    }
}

TEST_F(MenuBarCameraPanelTest, HideTrayIconSwitchesThePreferenceOff)
{
    preferences->setEnabled(true);
    extra = std::make_unique<MenuBarExtra>(MenuBarExtra::Context{
        .panel = context(),
        .openSettings = {},
        .quit = {},
        .hostedSpaceReadOnly = [] { return false; },
        .trayAvailable = [] { return true; },
        .windowActions = {},
    });
    ASSERT_TRUE(extra->trayMenu());
    QStringList texts;
    for (QAction* action : extra->trayMenu()->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    EXPECT_EQ(texts, (QStringList{"Open Orlentis", "Settings\u2026", "Hide Orlentis from the Menu Bar", "Quit Orlentis"}));
    extra->trayMenu()->findChild<QAction*>(QStringLiteral("trayHide"))->trigger();
    EXPECT_FALSE(preferences->isEnabled());
    EXPECT_EQ(db->dataValue(QStringLiteral("Orlentis.menuBar.enabled.v1")), QByteArray("false"));
    EXPECT_FALSE(extra->isInserted());
}

TEST(MenuBarExtraPlacement, IconThenPointerThenTopRightAlwaysOnScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize panel(380, 300);
    // Under an icon at the top, right edges aligned.
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, QRect(1200, 0, 24, 24), std::nullopt, screen), QPoint(844, 28));
    // Above an icon at the bottom.
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, QRect(1200, 776, 24, 24), std::nullopt, screen), QPoint(844, 472));
    // An icon at the left edge still keeps the panel on the screen.
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, QRect(0, 0, 24, 24), std::nullopt, screen).x(), 8);
    // At the pointer, flipped above it near the bottom.
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, std::nullopt, QPoint(640, 100), screen), QPoint(450, 104));
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, std::nullopt, QPoint(640, 700), screen), QPoint(450, 396));
    EXPECT_EQ(MenuBarExtra::panelPosition(panel, std::nullopt, std::nullopt, screen), QPoint(892, 8));
    // Taller than the screen: pinned to its top (the window scrolls).
    EXPECT_EQ(MenuBarExtra::panelPosition(QSize(380, 2000), std::nullopt, std::nullopt, screen).y(), 8);
}
