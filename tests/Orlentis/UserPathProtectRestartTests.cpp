// As a person would: UniFi Protect cameras keep playing after their console restarts and serves
// their streams under new aliases, for both ways of signing in and both qualities, in their windows
// and after the application restarts; the saved cameras follow the console.

#include "UserPathPeers.h"
#include "UserPathSupport.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "CameraProtect/UniFiProtectClient.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "Support/TestCamera.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kKeySystemID(QStringLiteral("{5a0e7c21-3b4d-4e5f-8a6b-7c8d9e0f1a2b}"));
const QUuid kAccountSystemID(QStringLiteral("{7b1f8d32-4c5e-4f60-9b7c-8d9e0f1a2b3c}"));

// Each way of signing in with each quality: one camera record of the console's camera "cam1".
struct RestartCase {
    QString name;
    QUuid id;
    bool apiKey;
    std::int64_t channelID;
    QString channelName;
};

const QList<RestartCase>& restartCases()
{
    static const QList<RestartCase> cases{
        {QStringLiteral("Key High"), QUuid(QStringLiteral("{a1a1a1a1-0000-4000-8000-000000000001}")), true, 0, QStringLiteral("High")},
        {QStringLiteral("Key Low"), QUuid(QStringLiteral("{a1a1a1a1-0000-4000-8000-000000000002}")), true, 2, QStringLiteral("Low")},
        {QStringLiteral("Account High"), QUuid(QStringLiteral("{a1a1a1a1-0000-4000-8000-000000000003}")), false, 0, QStringLiteral("High")},
        {QStringLiteral("Account Low"), QUuid(QStringLiteral("{a1a1a1a1-0000-4000-8000-000000000004}")), false, 2, QStringLiteral("Low")},
    };
    return cases;
}

// The console's stream of one quality as the aliases of one boot name it.
QString aliasOf(const RestartCase& camera, const QString& boot)
{
    return (camera.channelID == 0 ? QStringLiteral("high") : QStringLiteral("low")) + boot;
}

// The console's RTSPS service of one boot: its camera's High and Low streams under that boot's
// aliases, with the console's certificate, on the console's RTSPS port. A pipeline per client: a
// shared one can abort the fake server when the four windows reconnect at once.
std::unique_ptr<TestCamera> rtspsService(const QString& boot, int port)
{
    return std::make_unique<TestCamera>(QStringList{
        QStringLiteral("--audio"), QStringLiteral("none"), QStringLiteral("--per-client"), QStringLiteral("--port"),
        QString::number(port), QStringLiteral("--path"),
        QStringLiteral("/high") + boot, QStringLiteral("--also-path"), QStringLiteral("/low") + boot, QStringLiteral("--tls-cert"),
        temporaryHome() + QStringLiteral("/console-a/cert.pem"), QStringLiteral("--tls-key"),
        temporaryHome() + QStringLiteral("/console-a/key.pem")});
}

CameraPlaybackWindow* openCamera(UserPathApp& app, const RestartCase& camera)
{
    QMainWindow* window = nullptr;
    const auto opened = [&] {
        window = app.scenes().playbackWindow(OrlentisScenes::PlaybackKind::camera, camera.id);
        return window != nullptr;
    };
    // The library ignores a click while the launch before it settles, as a person clicking at once
    // after a window opened sees: the card is clicked again until its window comes.
    waitUntil([&] {
        LibraryLaunchCard* launch = cameraCard(camera.name);
        if (!launch)
            return false;
        QTest::mouseClick(launch, Qt::LeftButton, {}, QPoint(launch->width() / 2, launch->height() / 3));
        return waitUntil(opened, 2000);
    }, 20000);
    if (window)
        window->resize(640, 400);
    return qobject_cast<CameraPlaybackWindow*>(window);
}

bool allShowPictures(const QList<CameraPlaybackWindow*>& windows)
{
    return std::all_of(windows.begin(), windows.end(), [](CameraPlaybackWindow* window) { return showsPicture(window); });
}

const QUuid kGroupID(QStringLiteral("{c3c3c3c3-0000-4000-8000-000000000001}"));

// The mosaic's tiles, once it shows as many as it has cameras.
QList<CameraMosaicTile*> mosaicTiles(QMainWindow* mosaic, qsizetype count)
{
    QList<CameraMosaicTile*> tiles;
    waitUntil([&] {
        tiles = mosaic->findChildren<CameraMosaicTile*>();
        return tiles.size() == count;
    }, 20000);
    return tiles;
}

// A tile plays when its camera streams and has brought a picture.
bool allTilesPlay(const QList<CameraMosaicTile*>& tiles)
{
    return std::all_of(tiles.begin(), tiles.end(), [](CameraMosaicTile* tile) {
        const auto& playback = tile->item().playback();
        return playback.hasReceivedVideoFrame() && playback.status().kind == LiveStreamStatus::Kind::streaming && !tile->showsStopped();
    });
}

// The mosaic as the person sees it, beside the main window's screenshots.
void mosaicScreenshot(QMainWindow* mosaic, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    UserPathApp::settle(300);
    // From the screen: what the window system shows, chrome over pictures as composed there.
    mosaic->screen()->grabWindow(mosaic->winId()).save(folder + u'/' + name + QStringLiteral(".png"));
}

// Whether every saved camera holds the alias its quality has in `boot`.
bool savedCamerasFollow(OrlentisApp& shell, const QString& boot)
{
    for (const auto& camera : restartCases()) {
        const auto& cameras = shell.cameraCatalog().cameras();
        const auto saved = std::find_if(cameras.begin(), cameras.end(), [&](const auto& record) { return record.id == camera.id; });
        if (saved == cameras.end() || !saved->uniFiProtect)
            return false;
        const QString alias = aliasOf(camera, boot);
        const bool follows = camera.apiKey ? saved->uniFiProtect->streamURL.value_or(QString()).contains(u'/' + alias + u'?')
                                           : saved->uniFiProtect->rtspAlias == alias;
        if (!follows || saved->uniFiProtect->channelID != camera.channelID)
            return false;
    }
    return true;
}

// What the console was asked, on its own clock: the moment each request came in.
struct ConsoleEvent {
    qint64 at;
    QByteArray method;
    QByteArray path;
};

// How many recovery attempts the playbacks have made, each.
std::vector<std::int64_t> attempts(const QList<LivePlaybackViewModel*>& playbacks)
{
    std::vector<std::int64_t> made;
    for (const auto* playback : playbacks)
        made.push_back(playback->recoveryAttempt());
    return made;
}

// The most attempts any one of the playbacks made since `before`.
std::int64_t mostAttemptsSince(const QList<LivePlaybackViewModel*>& playbacks, const std::vector<std::int64_t>& before)
{
    std::int64_t most = 0;
    for (qsizetype index = 0; index < playbacks.size(); ++index)
        most = std::max(most, playbacks[index]->recoveryAttempt() - before[std::size_t(index)]);
    return most;
}

// The second run, with the console on its second boot: the saved cameras play from the start.
void playAfterRestart()
{
    UserPathApp app;
    QList<CameraPlaybackWindow*> windows;
    for (const auto& camera : restartCases()) {
        auto* window = openCamera(app, camera);
        ASSERT_TRUE(window) << camera.name.toStdString() << " opened no window";
        windows.append(window);
    }
    EXPECT_TRUE(waitUntil([&] { return allShowPictures(windows); }, 40000)) << "the saved cameras play no picture after a restart";
    EXPECT_TRUE(savedCamerasFollow(app.app(), QStringLiteral("-2")));
}

} // namespace

TEST(UserPath, ProtectCamerasPlayOnWhenTheirConsoleRestartsWithNewStreamAliases)
{
    if (!userPathProcess())
        return;
    if (userPathPhase() == u"restart") {
        playAfterRestart();
        return;
    }

    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    console.streamAlias = QStringLiteral("high-1");
    console.lowStreamAlias = QStringLiteral("low-1");
    auto rtsps = rtspsService(QStringLiteral("-1"), 0);
    ASSERT_NE(rtsps->port(), 0);
    const int rtspsPort = rtsps->port();
    console.rtspsPort = rtspsPort;

    {
        UserPathApp app;
        OrlentisApp& shell = app.app();
        // The catalog keeps one system per address, so the local account reaches the same console by
        // its name: two systems, as two consoles would be.
        for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")})
            UniFiProtectCertificatePins::shared()->pin(host, console.port(), console.certificate->certificate);
        // The cameras as setup saved them from the console's first boot.
        const auto keySystem = UniFiProtectSystemRecord::make(kKeySystemID, QStringLiteral("Console Key"), QStringLiteral("127.0.0.1"),
                                                              console.port(), {}, {}, QStringLiteral("key-1"), std::nullopt, {}, {});
        const auto accountSystem = UniFiProtectSystemRecord::make(kAccountSystemID, QStringLiteral("Console Account"),
                                                                  QStringLiteral("localhost"), console.port(), QStringLiteral("admin"),
                                                                  QStringLiteral("secret"), std::nullopt, std::nullopt, {}, {});
        for (auto written : {shell.uniFiSystemCatalog().upsert(keySystem), shell.uniFiSystemCatalog().upsert(accountSystem)}) {
            ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
            ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
        }
        ASSERT_EQ(shell.uniFiSystemCatalog().systems().size(), 2) << "the two sign-ins were kept as one system";
        for (const auto& camera : restartCases()) {
            UniFiProtectCameraReference reference;
            reference.systemID = camera.apiKey ? kKeySystemID : kAccountSystemID;
            reference.cameraID = QStringLiteral("cam1");
            reference.cameraName = QStringLiteral("Porch");
            reference.channelID = camera.channelID;
            reference.channelName = camera.channelName;
            if (camera.apiKey)
                reference.streamURL = QStringLiteral("rtsps://127.0.0.1:%1/%2?enableSrtp").arg(rtspsPort).arg(aliasOf(camera, QStringLiteral("-1")));
            else
                reference.rtspAlias = aliasOf(camera, QStringLiteral("-1"));
            CameraRecord record;
            record.id = camera.id;
            record.name = camera.name;
            record.kind = CameraConnectionKind::uniFiProtect;
            record.uniFiProtect = reference;
            record.endpoint = reference.endpointString();
            auto written = shell.cameraCatalog().upsert(record);
            ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
            ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
        }

        QList<CameraPlaybackWindow*> windows;
        for (const auto& camera : restartCases()) {
            auto* window = openCamera(app, camera);
            ASSERT_TRUE(window) << camera.name.toStdString() << " opened no window";
            windows.append(window);
        }
        ASSERT_TRUE(waitUntil([&] { return allShowPictures(windows); }, 40000)) << "the cameras play no picture before the restart";

        // A group of the Low stream of each way of signing in, in its mosaic.
        CameraGroupRecord group;
        group.id = kGroupID;
        group.name = QStringLiteral("Porch Group");
        group.setCameraIDs({restartCases()[1].id, restartCases()[3].id});
        {
            auto written = shell.groupCatalog().upsert(group);
            ASSERT_TRUE(waitUntil([&] { return written.isFinished(); }, 10000));
            ASSERT_TRUE(written.result()) << written.result().error().message().toStdString();
        }
        QMainWindow* mosaic = app.scenes().openPlayback(OrlentisScenes::PlaybackKind::group, kGroupID);
        ASSERT_TRUE(mosaic) << "the group opened no window";
        mosaic->resize(800, 300);
        const auto tiles = mosaicTiles(mosaic, 2);
        ASSERT_EQ(tiles.size(), 2);
        ASSERT_TRUE(waitUntil([&] { return allTilesPlay(tiles); }, 40000)) << "the mosaic plays no picture before the restart";

        // The console restarts: its RTSPS service goes, then it answers again while still starting
        // (cameras listed, no stream enabled), then it serves every stream under a new alias.
        const QByteArray listPath = "/proxy/protect/api/bootstrap";
        const QByteArray streamPath = "/proxy/protect/integration/v1/cameras/cam1/rtsps-stream";
        const auto listReads = [&] { return console.requests("GET", listPath).size(); };
        const auto streamReads = [&] { return console.requests("GET", streamPath).size(); };
        QElapsedTimer consoleClock;
        consoleClock.start();
        QList<ConsoleEvent> events;
        console.override = [&](const CapturedRequest& request) -> std::optional<FakeAnswer> {
            events.append({consoleClock.elapsed(), request.method, request.target.split('?').value(0)});
            return std::nullopt;
        };
        // The playbacks of each way of signing in: two windows and a tile.
        QList<LivePlaybackViewModel*> keyPlaybacks;
        QList<LivePlaybackViewModel*> accountPlaybacks;
        for (int index = 0; index < windows.size(); ++index)
            (restartCases()[index].apiKey ? keyPlaybacks : accountPlaybacks).append(&windows[index]->playbackView()->session().playback());
        for (CameraMosaicTile* tile : tiles)
            (tile->item().playback().camera().id == restartCases()[1].id ? keyPlaybacks : accountPlaybacks).append(&tile->item().playback());
        ASSERT_EQ(keyPlaybacks.size(), 3);
        ASSERT_EQ(accountPlaybacks.size(), 3);
        // First it is down altogether: it refuses every connection, and the cameras keep trying.
        rtsps.reset();
        console.server->stop();
        console.starting = true;
        console.streamAlias = QStringLiteral("high-2");
        console.lowStreamAlias = QStringLiteral("low-2");
        ASSERT_TRUE(waitUntil([&] {
            return std::none_of(windows.begin(), windows.end(), [](CameraPlaybackWindow* window) { return showsPicture(window); });
        }, 30000)) << "the pictures went on without the console's streams";
        ASSERT_TRUE(waitUntil([&] { return std::none_of(tiles.begin(), tiles.end(), [](CameraMosaicTile* tile) { return allTilesPlay({tile}); }); }, 30000))
            << "the mosaic went on without the console's streams";
        const auto refusedEverywhere = [&] {
            return std::all_of(windows.begin(), windows.end(), [](CameraPlaybackWindow* window) {
                const auto& issue = window->playbackView()->session().currentIssue();
                return issue && issue->isRecovering && issue->message.contains(QStringLiteral("refused the connection"));
            });
        };
        EXPECT_TRUE(waitUntil(refusedEverywhere, 30000)) << "the cameras did not say that the console refuses them";
        app.screenshot(QStringLiteral("protect-console-down"));
        for (CameraPlaybackWindow* window : windows)
            EXPECT_FALSE(window->playbackView()->session().errorMessage().has_value()) << "a camera stopped for good while its console was down";
        ASSERT_TRUE(console.server->start());
        // Both ways of signing in read the console's list again while it starts, and go on trying.
        const auto listsBefore = listReads();
        const auto streamsBefore = streamReads();
        EXPECT_TRUE(waitUntil([&] { return listReads() > listsBefore + 1 && streamReads() > streamsBefore + 1; }, 60000))
            << "the camera lists were not read again while the console was starting";
        // The cameras of one console share their reads: a read wakes the others, which then play
        // from it instead of reading again. So, while each camera tries a few times more, the
        // console is read about as often as the camera that tried most, not once a camera.
        const auto listsStarting = listReads();
        const auto streamsStarting = streamReads();
        const auto keyAttempts = attempts(keyPlaybacks);
        const auto accountAttempts = attempts(accountPlaybacks);
        EXPECT_TRUE(waitUntil([&] {
            return mostAttemptsSince(keyPlaybacks, keyAttempts) >= 3 && mostAttemptsSince(accountPlaybacks, accountAttempts) >= 3;
        }, 90000)) << "the cameras stopped trying while the console was starting";
        // Besides the cameras' rounds, a read may come between two of them (a camera that failed
        // after the last read, woken by the next), and the updates socket reads the list once when it
        // connects again: reading once a camera would be three times the rounds.
        const qsizetype lists = listReads() - listsStarting;
        const qsizetype streams = streamReads() - streamsStarting;
        std::cout << "[ protect restart ] reads while starting: " << lists << " lists (local account) for at most "
                  << mostAttemptsSince(accountPlaybacks, accountAttempts) << " tries of one camera, " << streams
                  << " stream documents (API key) for at most " << mostAttemptsSince(keyPlaybacks, keyAttempts) << std::endl;
        EXPECT_LE(lists, mostAttemptsSince(accountPlaybacks, accountAttempts) + 2) << "the local account's cameras read the list each";
        EXPECT_LE(streams, mostAttemptsSince(keyPlaybacks, keyAttempts) + 2) << "the API key's cameras read the stream each";
        app.screenshot(QStringLiteral("protect-console-starting"));
        rtsps = rtspsService(QStringLiteral("-2"), rtspsPort);
        ASSERT_EQ(rtsps->port(), rtspsPort);
        const qint64 servedAt = consoleClock.elapsed();
        console.starting = false;

        // Within the time a person waits for a console that serves again: every camera plays its
        // quality under the new alias, and the saved cameras keep the new aliases. The cameras
        // ask the console again within one retry interval (10 s at the slowest while it may be
        // restarting), on the console's own clock; the seconds until pictures are printed for the
        // record, their deadline only catches a camera that never returns.
        QElapsedTimer serving;
        serving.start();
        std::optional<qint64> windowsBack;
        std::optional<qint64> mosaicBack;
        EXPECT_TRUE(waitUntil([&] {
            if (!windowsBack && allShowPictures(windows))
                windowsBack = serving.elapsed();
            if (!mosaicBack && allTilesPlay(tiles))
                mosaicBack = serving.elapsed();
            return windowsBack && mosaicBack;
        }, 30000)) << "a camera did not play again after its console served the new aliases";
        std::cout << "[ protect restart ] pictures after the console served again: windows "
                  << (windowsBack ? QString::number(*windowsBack / 1000.0, 'f', 1).toStdString() : "never") << " s, mosaic "
                  << (mosaicBack ? QString::number(*mosaicBack / 1000.0, 'f', 1).toStdString() : "never") << " s" << std::endl;
        constexpr qint64 kRetryIntervalMs = 10'000;
        for (const QByteArray& path : {listPath, streamPath}) {
            const auto first = std::find_if(events.begin(), events.end(),
                                            [&](const ConsoleEvent& event) { return event.at >= servedAt && event.path == path; });
            ASSERT_NE(first, events.end()) << path.toStdString() << " was not read after the console served again";
            std::cout << "[ protect restart ] first read of " << path.toStdString() << " after serving: "
                      << (first->at - servedAt) / 1000.0 << " s" << std::endl;
            EXPECT_LE(first->at - servedAt, kRetryIntervalMs) << path.toStdString() << " was not asked within one retry interval";
        }
        console.override = {};
        for (int index = 0; index < windows.size(); ++index) {
            EXPECT_TRUE(showsPicture(windows[index])) << restartCases()[index].name.toStdString() << " shows no picture";
            EXPECT_FALSE(windows[index]->playbackView()->session().errorMessage().has_value())
                << restartCases()[index].name.toStdString() << " ended on an error";
        }
        EXPECT_TRUE(waitUntil([&] { return savedCamerasFollow(shell, QStringLiteral("-2")); }, 10000))
            << "the saved cameras kept the aliases of the console's first boot";
        app.screenshot(QStringLiteral("protect-console-restarted"));
        mosaicScreenshot(mosaic, QStringLiteral("protect-console-restarted-mosaic"));

        // The console removes the camera: the tiles stop for good and say why, dimmed, with a
        // named warning. Listed again, it plays again by itself: the stopped tiles ask for the
        // console's list now and then.
        console.cameras.removeFirst();
        rtsps.reset();
        ASSERT_TRUE(waitUntil([&] { return std::all_of(tiles.begin(), tiles.end(), [](CameraMosaicTile* tile) { return tile->showsStopped(); }); }, 40000))
            << "the mosaic's tiles of a removed camera did not stop";
        for (CameraMosaicTile* tile : tiles) {
            // It says that it comes back by itself, not that the person has something to do.
            EXPECT_TRUE(tile->stoppedMessage()->text().contains(UniFiProtectClient::notAdoptedText()))
                << tile->stoppedMessage()->text().toStdString();
            ASSERT_TRUE(tile->warningButton());
            EXPECT_EQ(tile->warningButton()->accessibleName(), QStringLiteral("Camera Error"));
        }
        mosaicScreenshot(mosaic, QStringLiteral("protect-camera-removed-mosaic"));
        console.cameras.prepend(FakeProtectConsole::cameraDocument(QStringLiteral("cam1"), QStringLiteral("Porch")));
        rtsps = rtspsService(QStringLiteral("-2"), rtspsPort);
        ASSERT_EQ(rtsps->port(), rtspsPort);
        EXPECT_TRUE(waitUntil([&] { return allTilesPlay(tiles); }, 90000)) << "the tiles of a camera listed again stayed stopped";
        mosaicScreenshot(mosaic, QStringLiteral("protect-camera-listed-again-mosaic"));
        ASSERT_TRUE(app.quit());
    }

    EXPECT_TRUE(runUserPathPhase(QStringLiteral("restart")));
}
