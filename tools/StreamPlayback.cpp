#include "tools/StreamPlayback.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "NimbraCore/UrlComponents.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <vector>

namespace orlentis {

namespace {

QString statusText(LiveStreamStatus::Kind kind)
{
    switch (kind) {
    case LiveStreamStatus::Kind::idle:
        return QStringLiteral("idle");
    case LiveStreamStatus::Kind::connecting:
        return QStringLiteral("connecting");
    case LiveStreamStatus::Kind::streaming:
        return QStringLiteral("streaming");
    case LiveStreamStatus::Kind::stopped:
        return QStringLiteral("stopped");
    case LiveStreamStatus::Kind::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

qint64 counter(const QString& diagnostics, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("\\b%1=(\\d+)").arg(name));
    const auto match = pattern.match(diagnostics);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}


// One tile: a playback of the stream and the surface it paints into, with what it raised.
struct Tile {
    Tile(const CameraRecord& camera, const LivePlaybackViewModel::Dependencies& dependencies, QWidget* parent)
        : viewModel(camera, 16.0 / 9.0, dependencies), surface(viewModel, CameraOrientation::identity(), true, parent)
    {
        QObject::connect(&viewModel, &LivePlaybackViewModel::currentIssueChanged, [this] {
            if (const auto& issue = viewModel.currentIssue(); issue && (issues.isEmpty() || issues.last() != issue->message))
                issues.append(issue->message);
        });
        // The attempt counter rises with each recovery scheduled and returns to 0 after a success.
        const auto noteAttempt = [this] {
            const auto attempt = viewModel.recoveryAttempt();
            if (attempt > lastAttempt)
                recoveries += int(attempt - lastAttempt);
            lastAttempt = attempt;
        };
        QObject::connect(&viewModel, &LivePlaybackViewModel::statusChanged, noteAttempt);
        QObject::connect(&viewModel, &LivePlaybackViewModel::currentIssueChanged, noteAttempt);
    }

    // Ends the playback and gives its figures, the times counted from `start`.
    QJsonObject finish(std::chrono::steady_clock::time_point start)
    {
        const auto slot = surface.displayView().mediaRenderer()->videoSink().latestFrame();
        lastPicture = slot->image();
        // Painted before the renderer's counters: a picture is painted only once enqueued, so read in
        // this order the figures never show more painted than decoded, while playback goes on.
        const auto painted = slot->paintedCount();
        const QString diagnostics = surface.displayView().diagnostics();
        const auto finalStatus = viewModel.status();
        const auto errorMessage = viewModel.errorMessage();
        QCoro::waitFor(viewModel.stop(false, QStringLiteral("diagnostics playback finished")));

        QJsonObject result;
        result[QStringLiteral("framesPainted")] = qint64(painted);
        // Frames the sink handed to its renderer; the decoder holds the last few back for reordering.
        result[QStringLiteral("framesDecoded")] = counter(diagnostics, QStringLiteral("enqueuedFrames"));
        result[QStringLiteral("framesDropped")] =
            counter(diagnostics, QStringLiteral("droppedBehind")) + counter(diagnostics, QStringLiteral("droppedAwaitingKeyFrame"))
            + counter(diagnostics, QStringLiteral("droppedFrames")) + qint64(slot->droppedCount());
        const LatestFrameSlot::FirstFrameTimes times = slot->firstFrameTimes();
        const auto mark = [&](const char* name, const std::optional<LatestFrameSlot::Clock::time_point>& at) {
            if (at)
                result[QLatin1String(name)] = double(std::chrono::duration_cast<std::chrono::microseconds>(*at - start).count()) / 1000.0;
        };
        mark("firstFrameReceivedMs", times.received);
        mark("firstKeyFrameReceivedMs", times.keyFrameReceived);
        mark("firstFrameDecodedMs", times.decoded);
        mark("firstFramePaintedMs", times.painted);
        result[QStringLiteral("issues")] = issues;
        result[QStringLiteral("recoveries")] = recoveries;
        result[QStringLiteral("status")] = statusText(finalStatus.kind);
        if (errorMessage)
            result[QStringLiteral("statusMessage")] = *errorMessage;
        else if (!finalStatus.message.isEmpty())
            result[QStringLiteral("statusMessage")] = finalStatus.message;
        return result;
    }

    LivePlaybackViewModel viewModel;
    LiveVideoSurface surface;
    QJsonArray issues;
    int recoveries = 0;
    std::int64_t lastAttempt = 0;
    QImage lastPicture;
};

} // namespace

std::expected<QJsonObject, QString> playStream(const StreamPlaybackRequest& request)
{
    if (request.seconds < 1)
        return std::unexpected(QStringLiteral("The playing time must be at least one second."));
    if (request.tiles < 1 || request.tiles > kMaximumTiles)
        return std::unexpected(QStringLiteral("The number of tiles must be from 1 to %1.").arg(kMaximumTiles));

    CameraRecord camera;
    camera.name = QStringLiteral("orlentis-stream");
    auto dependencies = LivePlaybackViewModel::standardDependencies(nullptr, {});
    dependencies.takesSnapshots = false;
    if (request.protect) {
        camera.kind = CameraConnectionKind::uniFiProtect;
        camera.uniFiProtect = request.protect->camera;
        dependencies.uniFiSystems = [systems = QList<UniFiProtectSystemRecord>{request.protect->system}] { return systems; };
    } else {
        auto components = nimbra::UrlComponents::parse(request.url);
        if (!components || !components->scheme || !components->hasAuthority()
            || (components->scheme != u"rtsp" && components->scheme != u"rtsps")) {
            return std::unexpected(QStringLiteral("The address is not an rtsp:// or rtsps:// address."));
        }
        // Credentials travel in the record, never in the address the session requests.
        camera.kind = CameraConnectionKind::rtsp;
        camera.username = components->user().value_or(QString());
        camera.password = components->password().value_or(QString());
        camera.transport = request.transport;
        components->setUser(std::nullopt);
        components->setPassword(std::nullopt);
        camera.endpoint = components->toString();
    }

    if (request.serverCertificate && !request.protect) {
        // The pinned leaf goes to every RTSPS session the playback opens, as a camera's stored pin would.
        auto sessions = LiveSessionFactory::standardDependencies();
        sessions.makeRtspSession = [make = sessions.makeRtspSession,
                                    pin = *request.serverCertificate](LiveSessionFactory::RtspSessionRequest sessionRequest) {
            sessionRequest.serverCertificate = pin;
            return make(sessionRequest);
        };
        auto factory = std::make_shared<LiveSessionFactory>(std::move(sessions));
        dependencies.makeSession = [factory](CameraRecord record, QList<UniFiProtectSystemRecord> systems) {
            return factory->make(std::move(record), std::move(systems));
        };
    }

    // A mosaic is one window of equal tiles in a near-square grid, as the application shows a group.
    QWidget window;
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    const int columns = int(std::ceil(std::sqrt(double(request.tiles))));
    std::vector<std::unique_ptr<Tile>> tiles;
    for (int index = 0; index < request.tiles; ++index) {
        camera.id = QUuid::createUuid();
        tiles.push_back(std::make_unique<Tile>(camera, dependencies, &window));
        grid->addWidget(&tiles.back()->surface, index / columns, index % columns);
    }
    window.resize(request.viewSize);
    if (request.markFirstFrame) {
        tiles.front()->surface.displayView().mediaRenderer()->videoSink().latestFrame()->setFirstPainted([] {
            std::fputs("first painted frame\n", stderr);
            std::fflush(stderr);
        });
    }
    window.show();

    // Each session opens FFmpeg while it connects (the playback's render target starts the preload).
    for (const auto& tile : tiles)
        tile->viewModel.start();
    // Precise timers: a coarse one fires up to 5 % early, and a run compared with another client
    // must do the same work.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(std::chrono::seconds(request.seconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QTimer frameCheck;
    frameCheck.setTimerType(Qt::PreciseTimer);
    if (request.frames) {
        QObject::connect(&frameCheck, &QTimer::timeout, &loop, [&] {
            const bool done = std::ranges::all_of(tiles, [&](const auto& tile) {
                const auto slot = tile->surface.displayView().mediaRenderer()->videoSink().latestFrame();
                return qint64(slot->paintedCount() + slot->droppedCount()) >= *request.frames;
            });
            if (done)
                loop.quit();
        });
        // About a frame's time apart at 30 fps: a finer check would wake the GUI thread for nothing,
        // on our side of the comparison; a frame or two more is counted in the per-frame figures.
        frameCheck.start(20);
    }
    loop.exec();
    frameCheck.stop();
    const double playedSeconds = double(clock.nsecsElapsed()) / 1e9;
    // This is the GUI thread: what painting and handing pictures over cost it, apart from decoding.
    rusage guiThread{};
    getrusage(RUSAGE_THREAD, &guiThread);

    QJsonArray figures;
    qint64 decoded = 0;
    for (const auto& tile : tiles) {
        figures.append(tile->finish(request.start));
        decoded += figures.last()[QStringLiteral("framesDecoded")].toInteger();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    QJsonObject result = figures.size() == 1 ? figures.first().toObject() : QJsonObject();
    if (figures.size() > 1) {
        result[QStringLiteral("tiles")] = figures;
        const auto failing = std::ranges::find_if(figures, [](const QJsonValue& tile) {
            return tile[QStringLiteral("status")] != QStringLiteral("streaming");
        });
        result[QStringLiteral("status")] = failing == figures.end() ? QStringLiteral("streaming") : (*failing)[QStringLiteral("status")];
    }
    result[QStringLiteral("playedSeconds")] = playedSeconds;
    result[QStringLiteral("cpuSeconds")] = cpuSeconds;
    result[QStringLiteral("guiThreadCpuSeconds")] = double(guiThread.ru_utime.tv_sec + guiThread.ru_stime.tv_sec)
                                                    + double(guiThread.ru_utime.tv_usec + guiThread.ru_stime.tv_usec) / 1e6;
    if (decoded > 0)
        result[QStringLiteral("cpuMsPerFrame")] = cpuSeconds * 1000 / double(decoded);

    if (request.snapshotPath) {
        const QImage& lastPicture = tiles.front()->lastPicture;
        if (lastPicture.isNull())
            result[QStringLiteral("snapshotError")] = QStringLiteral("No picture was shown, so no snapshot was written.");
        else if (!lastPicture.save(*request.snapshotPath, "JPEG", 90))
            result[QStringLiteral("snapshotError")] = QStringLiteral("The snapshot could not be written to that path.");
        else
            result[QStringLiteral("snapshot")] = *request.snapshotPath;
    }
    return result;
}

} // namespace orlentis
