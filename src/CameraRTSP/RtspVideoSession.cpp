#include "CameraRTSP/RtspVideoSession.h"

#include "CameraRTSP/RtspMediaThreadPool.h"
#include "CameraRTSP/RtspOneShot.h"

#include "NimbraCore/QueuedCall.h"

#include <QThread>

namespace orlentis {

namespace {

// Runs `step` on the engine's thread: inline when already there, else posted. Never waits.
template <typename Step>
void onEngineThread(const std::shared_ptr<RtspSessionEngine>& engine, Step step)
{
    if (QThread::currentThread() == engine->thread()) {
        step();
        return;
    }
    nimbra::queueCall(engine.get(), std::move(step));
}

QCoro::Task<> runStart(std::shared_ptr<RtspSessionEngine> engine, RtspOneShot<bool> done)
{
    co_await engine->start();
    done.resolve(true);
}

QCoro::Task<> runStop(std::shared_ptr<RtspSessionEngine> engine, RtspOneShot<bool> done)
{
    co_await engine->stop();
    done.resolve(true);
}

} // namespace

RtspVideoSession::RtspVideoSession(const QString& streamURL, const QString& username, const QString& password,
                                   RtspRtpBehavior rtpBehavior, std::optional<QByteArray> serverCertificate,
                                   bool requiresSRTP, CameraTransportMode transport,
                                   std::chrono::milliseconds udpMediaTimeout)
    : RtspVideoSession(RtspSessionConfiguration{streamURL, username, password, rtpBehavior, std::move(serverCertificate),
                                                requiresSRTP, transport, udpMediaTimeout})
{
}

RtspVideoSession::RtspVideoSession(RtspSessionConfiguration configuration)
    : m_delivery(std::make_shared<LivePayloadDelivery>(std::make_shared<LiveEventStream>(kEventCapacity)))
{
    // The engine is deleted on its own thread, where its sockets and timers live.
    auto* engine = new RtspSessionEngine(std::move(configuration), m_delivery);
    engine->moveToThread(RtspMediaThreadPool::shared().nextThread());
    m_engine = std::shared_ptr<RtspSessionEngine>(engine, [](RtspSessionEngine* e) { e->deleteLater(); });
}

RtspVideoSession::~RtspVideoSession()
{
    onEngineThread(m_engine, [engine = m_engine] { engine->release(); });
}

std::shared_ptr<LiveEventStream> RtspVideoSession::events() const
{
    return m_delivery->stream();
}

QCoro::Task<> RtspVideoSession::start()
{
    RtspOneShot<bool> done;
    onEngineThread(m_engine, [engine = m_engine, done] { runStart(engine, done); });
    co_await done;
}

QCoro::Task<> RtspVideoSession::stop()
{
    RtspOneShot<bool> done;
    onEngineThread(m_engine, [engine = m_engine, done] { runStop(engine, done); });
    co_await done;
}

void RtspVideoSession::cancelImmediately(const QString& reason)
{
    m_engine->requestCancel();
    onEngineThread(m_engine, [engine = m_engine, reason] { engine->cancelImmediately(reason); });
}

void RtspVideoSession::setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink)
{
    m_delivery->setCaptureSink(std::move(sink));
}

void RtspVideoSession::setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink)
{
    m_delivery->setVideoSink(std::move(sink));
}

std::optional<CameraTransportMode> RtspVideoSession::negotiatedTransport() const
{
    return m_engine->negotiatedTransport();
}

std::optional<LiveStreamReception> RtspVideoSession::reception() const
{
    return m_engine->reception();
}

} // namespace orlentis
