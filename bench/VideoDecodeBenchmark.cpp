// Decode speed of 1080p H.264, H.265 and AV1 through the live video render sink, against
// `ffmpeg -benchmark ... -f null -` on the same clips in the same run (single-threaded and with
// ffmpeg's default threads; libdav1d for AV1); a paced 1080p30 run that must drop nothing; and
// the resident memory one stream adds, against ffmpeg's whole-process peak.
#include "RatioReporter.h"

#include "CameraVideo/LiveVideoRenderSink.h"
#include "ClipDemuxer.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace orlentis;

namespace {

constexpr std::size_t kBurst = 4;

struct Clip {
    std::string path;
    test::DemuxedClip demuxed;
};

const std::map<std::string, std::string> kEncoders = {
    {"h264", "-c:v libx264 -preset veryfast -bf 0 -g 30"},
    {"h265", "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=0:keyint=30"},
    {"av1", "-c:v libaom-av1 -usage realtime -cpu-used 8 -row-mt 1 -g 30"},
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Three seconds of 1080p30 test pattern per codec, made once.
const Clip& clip(const std::string& codec)
{
    static std::map<std::string, Clip> clips;
    if (auto found = clips.find(codec); found != clips.end())
        return found->second;
    Clip made;
    made.path = folder().path().toStdString() + "/" + codec + ".mp4";
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=3 -pix_fmt yuv420p "
        + kEncoders.at(codec) + " " + made.path;
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not encode the %s clip\n", codec.c_str());
    if (auto demuxed = test::demux(QString::fromStdString(made.path)))
        made.demuxed = std::move(*demuxed);
    return clips.emplace(codec, std::move(made)).first->second;
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(256, '\n');
    }
    return 0;
}

struct FfmpegRun {
    double seconds = 0;
    long maxResidentKilobytes = 0;
};

// ffmpeg's own figures: the decode loop's real time and its peak resident size.
FfmpegRun runFfmpeg(const std::string& codec, const std::string& path, bool singleThread)
{
    std::string command = "ffmpeg -hide_banner -nostats -benchmark";
    if (singleThread)
        command += " -threads 1";
    if (codec == "av1")
        command += " -c:v libdav1d";
    command += " -i " + path + " -f null - 2>&1";
    FfmpegRun run;
    if (FILE* output = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, output)) {
            const std::string text(line);
            if (auto at = text.find("rtime="); at != std::string::npos)
                run.seconds = std::strtod(text.c_str() + at + 6, nullptr);
            if (auto at = text.find("maxrss="); at != std::string::npos)
                run.maxResidentKilobytes = std::strtol(text.c_str() + at + 7, nullptr, 10);
        }
        pclose(output);
    }
    return run;
}

void ffmpegDecode(benchmark::State& state, const std::string& codec, bool singleThread)
{
    const Clip& c = clip(codec);
    FfmpegRun run;
    for (auto _ : state) {
        run = runFfmpeg(codec, c.path, singleThread);
        state.SetIterationTime(run.seconds);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(c.demuxed.frames.size()));
    state.counters["maxrss_kB"] = double(run.maxResidentKilobytes);
}

// Every frame through the sink with the picture hidden, as ffmpeg's null output converts nothing.
// Frames go in bursts of four, then the sink drains: never more than its queues take, so
// nothing is dropped, and the decode thread is never idle within a burst.
void sinkDecode(benchmark::State& state, const std::string& codec)
{
    const Clip& c = clip(codec);
    long addedKilobytes = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        LiveVideoRenderSink sink(QString::fromStdString(codec));
        sink.setDisplayEnabled(false);
        sink.configure(c.demuxed.format);
        const auto start = std::chrono::steady_clock::now();
        std::size_t index = 0;
        for (const auto& frame : c.demuxed.frames) {
            sink.enqueue(frame);
            if (++index % kBurst == 0 || index == c.demuxed.frames.size()) {
                sink.waitUntilIdle();
                addedKilobytes = std::max(addedKilobytes, residentKilobytes() - before);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const QString diagnostics = sink.diagnostics(false, {});
        if (!diagnostics.contains(QStringLiteral("droppedFrames=0 droppedBehind=0 droppedAwaitingKeyFrame=0")))
            state.SkipWithError(diagnostics.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(c.demuxed.frames.size()));
    state.counters["added_rss_kB"] = double(addedKilobytes);
}

// The AV1 decoder alone (dav1d plus the copy into bi-planar buffers), to tell its cost from the
// sink's.
void av1DecoderOnly(benchmark::State& state)
{
    const Clip& c = clip("av1");
    for (auto _ : state) {
        auto decoder = AV1SoftwareDecoder::open(int(state.range(0)), 1);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& frame : c.demuxed.frames)
            benchmark::DoNotOptimize((*decoder)->decode(frame.accessUnit, std::chrono::nanoseconds(0)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(c.demuxed.frames.size()));
}

// Frames arrive every 1/30 s, shown at full size; reports the frames the sink dropped (never
// decoded) and the share of pictures painted (a picture replaced before its turn is not converted).
void paced1080p30(benchmark::State& state, const std::string& codec)
{
    const Clip& c = clip(codec);
    double shownRatio = 0;
    double dropped = 0;
    for (auto _ : state) {
        LiveVideoRenderSink sink(QStringLiteral("paced"));
        sink.setDisplaySize(QSize(1920, 1080));
        std::atomic<int> shown = 0;
        sink.latestFrame()->setFrameReady([&] { ++shown; });
        sink.configure(c.demuxed.format);
        auto due = std::chrono::steady_clock::now();
        for (const auto& frame : c.demuxed.frames) {
            std::this_thread::sleep_until(due);
            sink.enqueue(frame);
            due += std::chrono::microseconds(33333);
        }
        sink.waitUntilIdle();
        shownRatio = double(shown) / double(c.demuxed.frames.size());
        const QString diagnostics = sink.diagnostics(false, {});
        const auto at = diagnostics.indexOf(QStringLiteral("enqueuedFrames="));
        const int enqueued = diagnostics.mid(at + 15).section(u' ', 0, 0).toInt();
        dropped = double(c.demuxed.frames.size()) - double(enqueued);
        state.SetIterationTime(3.0);
    }
    state.counters["shown_ratio"] = shownRatio;
    state.counters["dropped"] = dropped;
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("ORLENTIS_LOG_LEVEL", "none", 0);
    std::vector<std::pair<std::string, std::string>> ratios;
    for (const std::string codec : {"h264", "h265", "av1"}) {
        benchmark::RegisterBenchmark(("SinkDecode/" + codec).c_str(), sinkDecode, codec)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FfmpegSingleThread/" + codec).c_str(), ffmpegDecode, codec, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FfmpegDefaultThreads/" + codec).c_str(), ffmpegDecode, codec, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Paced1080p30/" + codec).c_str(), paced1080p30, codec)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        ratios.emplace_back("SinkDecode/" + codec + "/iterations:3/manual_time", "FfmpegSingleThread/" + codec + "/iterations:3/manual_time");
        ratios.emplace_back("SinkDecode/" + codec + "/iterations:3/manual_time", "FfmpegDefaultThreads/" + codec + "/iterations:3/manual_time");
    }
    benchmark::RegisterBenchmark("AV1DecoderOnly", av1DecoderOnly)->Arg(1)->Arg(4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    ratios.emplace_back("AV1DecoderOnly/1/iterations:3/manual_time", "FfmpegSingleThread/av1/iterations:3/manual_time");
    return runWithRatios(argc, argv, std::move(ratios));
}
