#include "CameraRhombus/RhombusRawVideoSession.h"

#include "LiveStreaming/H264AnnexBAssembler.h"
#include "LiveStreaming/H264SequenceParameterSet.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/OpenSslThreadState.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace orlentis {

namespace {

constexpr std::int64_t kReanchorThreshold = RhombusRawVideoSession::kTimescale / 2;

// Rhombus sessions share a couple of media threads: reading and framing a stream is light, and a
// wall of cameras should not cost a thread each.
struct MediaThreads {
    std::mutex mutex;
    std::vector<QThread*> threads;
    std::size_t next = 0;
};

MediaThreads& mediaThreads()
{
    // Never destroyed: sessions may outlive every static owner until the process ends.
    static auto* shared = new MediaThreads;
    return *shared;
}

// Run as the application object goes, before static destruction: a connection still being torn
// down on a running media thread (its network manager, its TLS socket) would otherwise use Qt's
// statics while the process destroys them. The threads' last deferred deletions run as they end.
void stopMediaThreads()
{
    std::vector<QThread*> stopping;
    {
        auto& shared = mediaThreads();
        std::lock_guard lock(shared.mutex);
        stopping.swap(shared.threads);
    }
    for (QThread* thread : stopping)
        thread->quit();
    for (QThread* thread : stopping) {
        // A thread that does not end is left running, as before; it is not deleted under itself.
        if (thread->wait(QDeadlineTimer(10'000)))
            delete thread;
    }
}

QThread* nextMediaThread()
{
    auto& shared = mediaThreads();
    std::lock_guard lock(shared.mutex);
    if (shared.threads.empty()) {
        for (int index = 0; index < 2; ++index) {
            auto* thread = new QThread;
            thread->setObjectName(QStringLiteral("Orlentis.RhombusRawVideoSession.") + QString::number(index));
            // Its TLS streams use OpenSSL here, and the threads end as the process exits.
            nimbra::releaseOpenSslStateAsItEnds(*thread);
            thread->start();
            shared.threads.push_back(thread);
        }
        qAddPostRoutine(stopMediaThreads);
    }
    QThread* thread = shared.threads[shared.next % shared.threads.size()];
    ++shared.next;
    return thread;
}

// What the stream ended with, as a sentence; the reply's own error text names the address.
QString transportDescription(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: return QStringLiteral("The request timed out.");
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("The network connection was lost.");
    default: return QStringLiteral("The connection to the camera failed.");
    }
}

QString refusalText(int status)
{
    if (status == 404)
        return QStringLiteral(
            "The camera no longer serves this raw stream (HTTP 404). Reload the camera's streams from its organization.");
    return QStringLiteral("The camera refused the raw stream (HTTP ") + QString::number(status) + QStringLiteral(").");
}

} // namespace

struct RhombusRawVideoSession::State {
    nimbra::NimbraLogger logger{QStringLiteral("RhombusStream")};
    QUrl url;
    QString logged;
    Options options;
    std::shared_ptr<LivePayloadDelivery> delivery;

    // Held while a chunk's payloads are emitted and while the session finishes, so the terminal
    // status is always the last event. Recursive: a sink may stop the session from its callback.
    std::recursive_mutex emission;
    std::mutex flags;
    bool started = false;
    bool stopped = false;

    std::atomic<std::int64_t> receivedBytes{0};
    std::atomic<std::int64_t> frameCount{0};
    std::atomic<std::int64_t> droppedEvents{0};

    bool isStopped()
    {
        std::lock_guard lock(flags);
        return stopped;
    }

    void send(LiveStreamEvent::Payload payload)
    {
        const auto outcome = delivery->deliver(std::move(payload));
        if (!outcome || outcome->kind != LiveEventStream::YieldOutcome::Kind::dropped)
            return;
        const std::int64_t count = droppedEvents.fetch_add(1) + 1;
        if (count % 100 == 1)
            logger.warning(QStringLiteral("Rhombus raw session dropped buffered events count=") + QString::number(count));
    }

    // Ends the session once; false when it had already ended.
    bool finish(const std::optional<QString>& reason)
    {
        std::lock_guard emitting(emission);
        {
            std::lock_guard lock(flags);
            if (stopped)
                return false;
            stopped = true;
        }
        const QString counts = QStringLiteral(" bytes=") + QString::number(receivedBytes.load())
                               + QStringLiteral(" frames=") + QString::number(frameCount.load());
        if (reason) {
            logger.error(QStringLiteral("Rhombus raw session failed url=") + logged + counts + QStringLiteral(": ") + *reason);
            delivery->interruptCapture(*reason);
            send(LiveStreamStatus::failed(*reason));
        } else {
            logger.info(QStringLiteral("Rhombus raw session stopped url=") + logged + counts);
            send(LiveStreamStatus::stopped());
        }
        delivery->cancel();
        return true;
    }
};

// The HTTP side of one session, living on its media thread.
class RhombusRawStreamConnection : public QObject {
public:
    explicit RhombusRawStreamConnection(std::shared_ptr<RhombusRawVideoSession::State> state)
        : m_state(std::move(state))
    {
    }

    void start()
    {
        if (m_state->isStopped())
            return;
        m_manager = new QNetworkAccessManager(this);
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setCookieJar(nullptr);
        QNetworkRequest request(m_state->url);
        request.setRawHeader("Accept", "video/h264");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(int(m_state->options.idleTimeout.count()));
        if (m_state->options.sslConfiguration)
            request.setSslConfiguration(*m_state->options.sslConfiguration);
        m_reply = m_manager->get(request);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { judgeResponse(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { receive(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { complete(); });

        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            if (m_state->frameCount.load() == 0)
                fail(QStringLiteral("The camera sent no video within ")
                     + QString::number(std::chrono::duration_cast<std::chrono::seconds>(m_state->options.firstFrameTimeout).count())
                     + QStringLiteral(" seconds. Check that its raw stream is enabled in the Rhombus Console."));
        });
        m_watchdog.start(m_state->options.firstFrameTimeout);
    }

    // Drops the connection; the callbacks of the aborted reply see `m_abortedByUs`.
    void abort()
    {
        m_watchdog.stop();
        m_abortedByUs = true;
        if (m_reply) {
            m_reply->disconnect(this);
            // Not inside the reply's own signal: it may be the one that is emitting.
            QNetworkReply* reply = std::exchange(m_reply, nullptr);
            QMetaObject::invokeMethod(
                reply,
                [reply] {
                    reply->abort();
                    reply->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }

private:
    void fail(const QString& reason)
    {
        m_state->finish(reason);
        abort();
    }

    // The status is judged at the head: with redirects refused, a 3xx is the answer itself.
    void judgeResponse()
    {
        if (m_responseJudged || !m_reply || m_state->isStopped())
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_responseJudged = true;
        const int code = status.toInt();
        const QString contentType = QString::fromLatin1(m_reply->rawHeader("Content-Type"));
        m_state->logger.info(QStringLiteral("Rhombus raw stream responded status=") + QString::number(code)
                             + QStringLiteral(" contentType=") + contentType);
        if (code < 200 || code > 299)
            fail(refusalText(code));
    }

    void receive()
    {
        if (!m_reply)
            return;
        judgeResponse();
        std::lock_guard emitting(m_state->emission);
        if (m_state->isStopped() || !m_reply)
            return;
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        m_state->receivedBytes.fetch_add(chunk.size());
        const auto arrival = nimbra::MonotonicClock::system()->now();
        for (auto& unit : m_assembler.append(chunk)) {
            if (m_state->isStopped())
                return;
            deliver(unit, arrival);
        }
    }

    void deliver(const H264AnnexBAssembler::AccessUnit& unit, nimbra::MonotonicClock::TimePoint arrival)
    {
        if (!unit.sequenceParameterSet || !unit.pictureParameterSet)
            return;
        std::vector<QByteArray> parameterSets{*unit.sequenceParameterSet, *unit.pictureParameterSet};
        if (!m_format || m_format->parameterSets != parameterSets) {
            const auto sps = H264SequenceParameterSet::parse(*unit.sequenceParameterSet);
            LiveVideoFormat format;
            format.codec = LiveVideoCodec::h264;
            format.parameterSets = std::move(parameterSets);
            if (sps)
                format.dimensions = LiveVideoDimensions{double(sps->width), double(sps->height)};
            format.timescale = RhombusRawVideoSession::kTimescale;
            m_format = format;
            const std::optional<double> rate = sps ? sps->frameRate : std::nullopt;
            m_clock.setFrameRate(rate);
            m_state->logger.info(QStringLiteral("Rhombus raw stream format width=") + QString::number(sps ? sps->width : 0)
                                 + QStringLiteral(" height=") + QString::number(sps ? sps->height : 0)
                                 + QStringLiteral(" frameRate=")
                                 + (rate ? QString::asprintf("%.2f", *rate) : QStringLiteral("undeclared"))
                                 + QStringLiteral(" profile=") + QString::number(sps ? sps->profile : 0)
                                 + QStringLiteral(" level=") + QString::number(sps ? sps->level : 0));
            m_state->send(format);
        }
        if (m_state->frameCount.load() == 0 && !unit.isKeyFrame)
            return;
        const MediaTime presentationTime = m_clock.presentationTime(arrival);
        if (m_state->frameCount.fetch_add(1) == 0) {
            m_watchdog.stop();
            m_state->send(LiveStreamStatus::streaming());
        }
        LiveVideoFrame frame;
        frame.codec = LiveVideoCodec::h264;
        frame.accessUnit = unit.avccData();
        frame.presentationTime = presentationTime;
        frame.isKeyFrame = unit.isKeyFrame;
        frame.receivedAt = arrival;
        m_state->send(std::move(frame));
    }

    void complete()
    {
        if (!m_reply || m_abortedByUs || m_state->isStopped())
            return;
        judgeResponse();
        if (m_state->isStopped())
            return;
        const QNetworkReply::NetworkError error = m_reply->error();
        // Our own aborts never get here, so a cancellation is the idle limit running out.
        if (error == QNetworkReply::NoError)
            fail(QStringLiteral("The camera closed the raw stream."));
        else
            fail(QStringLiteral("The Rhombus stream ended: ") + transportDescription(error));
    }

    std::shared_ptr<RhombusRawVideoSession::State> m_state;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_watchdog{this};
    H264AnnexBAssembler m_assembler;
    std::optional<LiveVideoFormat> m_format;
    RhombusRawVideoSession::FrameClock m_clock;
    bool m_responseJudged = false;
    bool m_abortedByUs = false;
};

void RhombusRawVideoSession::FrameClock::setFrameRate(std::optional<double> rate)
{
    if (rate && std::isfinite(*rate) && *rate > 0 && *rate <= 240)
        frameDuration = std::llround(double(kTimescale) / *rate);
    else
        frameDuration.reset();
}

MediaTime RhombusRawVideoSession::FrameClock::presentationTime(nimbra::MonotonicClock::TimePoint arrival)
{
    if (!startedAt) {
        startedAt = arrival;
        nominal = 0;
        return {0, kTimescale};
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(arrival - *startedAt).count();
    const auto byArrival = static_cast<std::int64_t>((static_cast<__int128>(elapsed) * kTimescale) / 1'000'000'000);
    std::int64_t result = byArrival;
    if (frameDuration) {
        result = nominal + *frameDuration;
        // Only a grid that fell behind the arrivals snaps to them; one that runs ahead is a burst
        // of frames the camera had buffered, and snapping back would move time backwards.
        if (byArrival - result > kReanchorThreshold) {
            ++reanchors;
            result = byArrival;
        }
    }
    // Frames timed by arrival can share a chunk and so an arrival instant.
    result = std::max(result, nominal + 1);
    nominal = result;
    return {result, kTimescale};
}

RhombusRawVideoSession::RhombusRawVideoSession(QUrl streamURL)
    : RhombusRawVideoSession(std::move(streamURL), Options())
{
}

RhombusRawVideoSession::RhombusRawVideoSession(QUrl streamURL, Options options)
    : m_state(std::make_shared<State>())
{
    m_state->url = std::move(streamURL);
    m_state->logged = loggedURL(m_state->url);
    m_state->options = std::move(options);
    m_state->delivery = std::make_shared<LivePayloadDelivery>(std::make_shared<LiveEventStream>(kEventCapacity));
    // The connection is deleted on its own thread, where its reply and timer live.
    auto* connection = new RhombusRawStreamConnection(m_state);
    connection->moveToThread(nextMediaThread());
    m_connection = std::shared_ptr<RhombusRawStreamConnection>(connection,
                                                               [](RhombusRawStreamConnection* c) { c->deleteLater(); });
    m_state->logger.debug(QStringLiteral("Created Rhombus raw session url=") + m_state->logged);
}

RhombusRawVideoSession::~RhombusRawVideoSession()
{
    {
        std::lock_guard emitting(m_state->emission);
        std::lock_guard lock(m_state->flags);
        m_state->stopped = true;
    }
    m_state->delivery->cancel();
    nimbra::queueCall(m_connection.get(), [connection = m_connection] { connection->abort(); });
}

std::shared_ptr<LiveEventStream> RhombusRawVideoSession::events() const
{
    return m_state->delivery->stream();
}

QCoro::Task<> RhombusRawVideoSession::start()
{
    startNow();
    co_return;
}

void RhombusRawVideoSession::startNow()
{
    {
        std::lock_guard lock(m_state->flags);
        if (m_state->started || m_state->stopped)
            return;
        m_state->started = true;
    }
    m_state->send(LiveStreamStatus::connecting());
    nimbra::queueCall(m_connection.get(), [connection = m_connection] { connection->start(); });
}

QCoro::Task<> RhombusRawVideoSession::stop()
{
    cancelImmediately(QString());
    co_return;
}

void RhombusRawVideoSession::cancelImmediately(const QString& reason)
{
    (void)reason; // a stop asked for by the consumer is no failure
    if (!m_state->finish(std::nullopt))
        return;
    nimbra::queueCall(m_connection.get(), [connection = m_connection] { connection->abort(); });
}

void RhombusRawVideoSession::setCaptureSink(std::shared_ptr<LiveMediaCaptureSink> sink)
{
    m_state->delivery->setCaptureSink(std::move(sink));
}

void RhombusRawVideoSession::setVideoSink(std::shared_ptr<LiveVideoFrameSink> sink)
{
    m_state->delivery->setVideoSink(std::move(sink));
}

QString RhombusRawVideoSession::loggedURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"https" ? 443 : 80;
    const QByteArray digest = QCryptographicHash::hash(url.path(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    return scheme + QStringLiteral("://") + host + u':' + QString::number(url.port(defaultPort)) + QStringLiteral(" path#")
           + QString::fromLatin1(digest.toHex().left(8));
}

} // namespace orlentis
