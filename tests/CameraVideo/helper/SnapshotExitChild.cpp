// Leaves main() while a still is being encoded on the shared snapshot queue and another waits
// behind it, as a window closed mid-encode does. The first encode holds until the application
// object is gone or 1.5 s have passed, then encodes a real JPEG; the test reads what it printed.
#include "CameraVideo/LiveVideoSnapshotter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace orlentis;
using namespace std::chrono_literals;

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
bool g_encodeStarted = false;
bool g_applicationGone = false;
std::atomic<int> g_encodes{0};

LiveVideoFrame keyFrame()
{
    LiveVideoFrame frame;
    frame.codec = LiveVideoCodec::h264;
    frame.accessUnit = QByteArray("unit");
    frame.isKeyFrame = true;
    return frame;
}

std::optional<QByteArray> slowEncode(const LiveVideoFrame&, const LiveVideoFormat&)
{
    ++g_encodes;
    bool gone = false;
    {
        std::unique_lock lock(g_lock);
        g_encodeStarted = true;
        g_changed.notify_all();
        gone = g_changed.wait_for(lock, 1500ms, [] { return g_applicationGone; });
    }
    std::printf(gone ? "encode outlived the application\n" : "encode ran with the application whole\n");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    std::fflush(stdout);
    return bytes;
}

std::optional<QByteArray> countingEncode(const LiveVideoFrame&, const LiveVideoFormat&)
{
    ++g_encodes;
    return QByteArray("jpeg");
}

void report()
{
    std::printf("encodes %d\n", g_encodes.load());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::atexit(report);
    // Both outlive the application object, as a playback torn down late would.
    std::shared_ptr<LiveVideoSnapshotter> slow;
    std::shared_ptr<LiveVideoSnapshotter> queued;
    QGuiApplication application(argc, argv);
    QObject::connect(&application, &QObject::destroyed, [] {
        std::lock_guard lock(g_lock);
        g_applicationGone = true;
        g_changed.notify_all();
    });

    LiveVideoFormat format;
    format.parameterSets = {QByteArray("sps"), QByteArray("pps")};
    auto clock = nimbra::MonotonicClock::system();
    auto wallClock = nimbra::WallClock::system();
    slow = LiveVideoSnapshotter::make({}, clock, wallClock, slowEncode);
    queued = LiveVideoSnapshotter::make({}, clock, wallClock, countingEncode);
    for (const auto& snapshotter : {slow, queued}) {
        snapshotter->start();
        snapshotter->update(format);
    }
    slow->capture(keyFrame());
    {
        std::unique_lock lock(g_lock);
        g_changed.wait(lock, [] { return g_encodeStarted; });
    }
    queued->capture(keyFrame());
    return 0;
}
