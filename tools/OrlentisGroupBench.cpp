// orlentis-group-bench: plays one RTSP address as a camera group of N tiles in the application's
// group view (one window, one video layer) for a while, then prints one JSON object: per tile its
// status, pictures painted and dropped, and for the window the paints, paint time p95, the event
// loop's lateness (p95 and max of a 10 ms timer) and the GUI thread's CPU. For the benchmarks.
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "NimbraCore/UrlComponents.h"
#include "OrlentisPlayback/CameraGroupPlaybackView.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraMosaicSurface.h"
#include "OrlentisPlayback/CameraMosaicVideoLayer.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "CameraPlayback/LivePlaybackViewModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

using namespace orlentis;

namespace {

constexpr qint64 kSettleMilliseconds = 3000;

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

QString statusText(LiveStreamStatus::Kind kind)
{
    switch (kind) {
    case LiveStreamStatus::Kind::streaming:
        return QStringLiteral("streaming");
    case LiveStreamStatus::Kind::connecting:
        return QStringLiteral("connecting");
    case LiveStreamStatus::Kind::failed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("stopped");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("rtsp:// address, credentials in its user information"));
    parser.addOption({QStringLiteral("tiles"), QStringLiteral("Tiles of the group."), QStringLiteral("n"), QStringLiteral("16")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Playing time."), QStringLiteral("s"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1920x1080")});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fputs("orlentis-group-bench: give one rtsp:// address\n", stderr);
        return 2;
    }
    auto components = nimbra::UrlComponents::parse(parser.positionalArguments().first());
    if (!components || !components->scheme || (components->scheme != u"rtsp" && components->scheme != u"rtsps")) {
        std::fputs("orlentis-group-bench: the address is not an rtsp:// or rtsps:// address\n", stderr);
        return 2;
    }
    const int tiles = std::clamp(parser.value(QStringLiteral("tiles")).toInt(), 1, 64);
    const int seconds = std::max(1, parser.value(QStringLiteral("seconds")).toInt());
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    const QSize windowSize(size.value(0).toInt(), size.value(1).toInt());

    CameraRecord base;
    base.kind = CameraConnectionKind::rtsp;
    base.username = components->user().value_or(QString());
    base.password = components->password().value_or(QString());
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    base.endpoint = components->toString();
    QList<CameraRecord> cameras;
    QList<QUuid> ids;
    for (int index = 0; index < tiles; ++index) {
        CameraRecord camera = base;
        camera.id = QUuid::createUuid();
        camera.name = QStringLiteral("Camera %1").arg(index + 1);
        cameras.append(camera);
        ids.append(camera.id);
    }
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Benchmark");
    group.setCameraIDs(ids);

    auto environment = CameraGroupPlaybackViewModel::Environment::standard(nullptr, nullptr);
    environment.saveSnapshot = [](const CameraSnapshot&, const QUuid&) {};
    auto model = std::make_unique<CameraGroupPlaybackViewModel>(group, cameras, nullptr, nullptr, environment);
    auto* viewModel = model.get();
    CameraGroupPlaybackView view(std::move(model), [] {});
    view.resize(windowSize);
    view.show();

    // The event loop's lateness: how late a 10 ms timer fires.
    std::vector<double> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = std::max(0.0, double(now - last) / 1e6 - 10.0);
        lateness.push_back(late);
        // Where the stalls are, for whoever tunes the window.
        if (late > 50)
            std::fprintf(stderr, "stall of %.0f ms at %.2f s\n", late, double(now) / 1e9);
        last = now;
    });
    probe.start();
    // Drops after the start, when every session has connected and its decoder has opened: a loaded
    // machine drops most at the start, where all tiles begin at once.
    std::optional<std::uint64_t> droppedAtSettle;
    // The process's CPU over the same window as the drops: what the mosaic costs while it plays,
    // apart from starting 64 sessions and their decoders.
    const auto cpuSeconds = [](int who) {
        rusage usage{};
        getrusage(who, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const auto processCpuSeconds = [&] { return cpuSeconds(RUSAGE_SELF); };
    std::optional<std::pair<double, double>> cpuAtSettle; // CPU seconds, elapsed seconds
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        std::uint64_t painted = 0, dropped = 0, skipped = 0;
        for (auto* item : viewModel->items()) {
            const auto figures = view.surface().videoLayer().figures(item->id());
            painted += figures.painted;
            dropped += figures.dropped;
            skipped += figures.skipped;
        }
        std::fprintf(stderr, "at %.2f s: painted %llu dropped %llu (skipped by the decoder %llu) paints %llu\n",
                     double(clock.nsecsElapsed()) / 1e9, (unsigned long long)painted, (unsigned long long)dropped,
                     (unsigned long long)skipped,
                     (unsigned long long)view.surface().videoLayer().paintCount());
        if (!droppedAtSettle && clock.elapsed() >= kSettleMilliseconds) {
            droppedAtSettle = dropped;
            cpuAtSettle = {processCpuSeconds(), double(clock.nsecsElapsed()) / 1e9};
        }
    });
    progress.start(1000);

    QEventLoop loop;
    // Precise: a coarse timer ends the run up to 5 % early.
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double cpuAtEnd = processCpuSeconds();
    // This is the GUI thread: what painting and handing pictures over cost it, apart from decoding.
    const double guiThreadCpu = cpuSeconds(RUSAGE_THREAD);
    const double secondsAtEnd = double(clock.nsecsElapsed()) / 1e9;

    auto& layer = view.surface().videoLayer();
    QJsonArray tileFigures;
    int streaming = 0;
    for (auto* item : viewModel->items()) {
        const auto figures = layer.figures(item->id());
        QJsonObject tile;
        tile[QStringLiteral("status")] = statusText(item->playback().status().kind);
        tile[QStringLiteral("framesPainted")] = qint64(figures.painted);
        tile[QStringLiteral("framesDropped")] = qint64(figures.dropped);
        tile[QStringLiteral("framesSkipped")] = qint64(figures.skipped);
        tileFigures.append(tile);
        streaming += item->playback().status().kind == LiveStreamStatus::Kind::streaming;
    }
    QJsonObject result;
    result[QStringLiteral("tiles")] = tileFigures;
    result[QStringLiteral("streaming")] = streaming;
    std::uint64_t dropped = 0;
    for (const auto& tile : std::as_const(tileFigures))
        dropped += std::uint64_t(tile.toObject().value(QStringLiteral("framesDropped")).toInteger());
    result[QStringLiteral("settleSeconds")] = kSettleMilliseconds / 1000;
    result[QStringLiteral("droppedAfterSettle")] = droppedAtSettle ? qint64(dropped - *droppedAtSettle) : qint64(-1);
    if (cpuAtSettle) {
        result[QStringLiteral("cpuSecondsAfterSettle")] = cpuAtEnd - cpuAtSettle->first;
        result[QStringLiteral("secondsAfterSettle")] = secondsAtEnd - cpuAtSettle->second;
    }
    result[QStringLiteral("guiThreadCpuSeconds")] = guiThreadCpu;
    result[QStringLiteral("paints")] = qint64(layer.paintCount());
    result[QStringLiteral("paintP95Ms")] = percentile(layer.paintMilliseconds(), 0.95);
    result[QStringLiteral("paintCpuP95Ms")] = percentile(layer.paintCpuMilliseconds(), 0.95);
    result[QStringLiteral("latenessP95Ms")] = percentile(lateness, 0.95);
    result[QStringLiteral("latenessMaxMs")] = lateness.empty() ? 0.0 : *std::ranges::max_element(lateness);
    viewModel->stop(false, QStringLiteral("benchmark finished"));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    return 0;
}
