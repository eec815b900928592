// Leaves main() right after releasing an RTSP session while every media thread is still busy, as a
// loaded machine delays them at exit. The session's engine must still be deleted, and log its end,
// before the application object is gone: static objects it uses (the logger's) go after that.
#include "CameraRTSP/RtspMediaThreadPool.h"
#include "CameraRTSP/RtspVideoSession.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>

using namespace orlentis;

namespace {

std::atomic<bool> g_engineEnded{false};

} // namespace

int main(int argc, char** argv)
{
    {
        QCoreApplication application(argc, argv);
        nimbra::NimbraLogger::setSink([](nimbra::NimbraLogger::Level, const QString&, const QString& message) {
            if (message.contains(u"RTSP session deinit"))
                g_engineEnded = true;
        });
        RtspSessionConfiguration configuration;
        configuration.streamURL = QStringLiteral("rtsp://127.0.0.1:9/stream");
        auto session = std::make_unique<RtspVideoSession>(configuration);
        auto& pool = RtspMediaThreadPool::shared();
        for (std::size_t i = 0; i < pool.capacity(); ++i) {
            auto* busy = new QObject;
            busy->moveToThread(pool.nextThread());
            nimbra::queueCall(busy, [busy] {
                QThread::msleep(300);
                busy->deleteLater();
            });
        }
        session.reset(); // its clean-up queues behind the busy work
    }
    std::printf("engine ended with the application: %s\n", g_engineEnded ? "yes" : "no");
    nimbra::NimbraLogger::setSink({});
    return 0;
}
