#include "MultimediaModule/Qt/QtMultimediaParts.h"

#include "CameraAudio/QtAudioOutputBackend.h"
#include "NimbraCore/QueuedCall.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace orlentis {

namespace {

// The queued buffers as one sequential device the sink pulls from on the output thread.
class PulledBuffers final : public QIODevice {
public:
    explicit PulledBuffers(AudioOutputBackend::BufferReturned bufferReturned)
        : m_bufferReturned(std::move(bufferReturned))
    {
    }

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override
    {
        std::lock_guard lock(m_lock);
        return m_queuedBytes + QIODevice::bytesAvailable();
    }

    // Called on the player's queue. A read that comes up empty stops the sink's pull timer, and only
    // the device's readyRead (or a resume after a suspend) starts it again: the player restarts the
    // sink only once every buffer has come back, so a buffer queued while the last one was coming
    // back would wait behind a sink that no longer pulls, and silence would play.
    void append(AudioOutputStream::BufferID buffer, QByteArray data)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_lock);
            m_queuedBytes += data.size();
            m_queued.push_back({buffer, std::move(data)});
            wake = std::exchange(m_ranDry, false);
        }
        // Emitted on the output thread, where the sink and this device live; a device deleted
        // before then drops the call with its other posted events.
        if (wake)
            QMetaObject::invokeMethod(this, [this] { Q_EMIT readyRead(); }, Qt::QueuedConnection);
    }

protected:
    qint64 readData(char* destination, qint64 maximum) override
    {
        std::vector<AudioOutputStream::BufferID> returned;
        qint64 copied = 0;
        {
            std::lock_guard lock(m_lock);
            while (copied < maximum && !m_queued.empty()) {
                Queued& head = m_queued.front();
                const qint64 count = std::min<qint64>(maximum - copied, head.data.size() - m_headOffset);
                std::memcpy(destination + copied, head.data.constData() + m_headOffset, count);
                copied += count;
                m_headOffset += count;
                m_queuedBytes -= count;
                if (m_headOffset == head.data.size()) {
                    m_consumed.push_back(head.buffer);
                    m_queued.pop_front();
                    m_headOffset = 0;
                }
            }
            // The last buffer read stays "in flight" until a read comes up empty, so that the
            // player's count of buffers in flight reaches zero only when the sink has run dry.
            const bool ranDry = copied == 0;
            m_ranDry = m_ranDry || ranDry;
            const bool keepLast = !ranDry && m_queued.empty() && !m_consumed.empty();
            const std::size_t count = m_consumed.size() - (keepLast ? 1 : 0);
            returned.assign(m_consumed.begin(), m_consumed.begin() + static_cast<std::ptrdiff_t>(count));
            m_consumed.erase(m_consumed.begin(), m_consumed.begin() + static_cast<std::ptrdiff_t>(count));
        }
        for (AudioOutputStream::BufferID buffer : returned)
            m_bufferReturned(buffer);
        return copied;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Queued {
        AudioOutputStream::BufferID buffer = 0;
        QByteArray data;
    };

    const AudioOutputBackend::BufferReturned m_bufferReturned;
    mutable std::mutex m_lock;
    std::deque<Queued> m_queued;
    std::vector<AudioOutputStream::BufferID> m_consumed;
    qint64 m_headOffset = 0;
    qint64 m_queuedBytes = 0;
    // A read came up empty since the last append: the sink has stopped pulling.
    bool m_ranDry = false;
};

// Owns a thread with an event loop: QAudioSink needs one for its timers and device callbacks.
// Every sink call is made on that thread; the caller waits for it.
class QtAudioOutputStream final : public AudioOutputStream {
public:
    QtAudioOutputStream() : m_context(new QObject)
    {
        m_thread.setObjectName(QStringLiteral("Orlentis.AudioOutput"));
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
    }

    ~QtAudioOutputStream() override
    {
        stop();
        m_thread.quit();
        m_thread.wait();
    }

    int open(const AudioStreamDescription& format, AudioOutputBackend::BufferReturned bufferReturned)
    {
        int status = 0;
        onThread([&] {
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            if (device.isNull()) {
                status = QtAudioOutputBackend::kNoOutputDevice;
                return;
            }
            QAudioFormat audioFormat;
            audioFormat.setSampleRate(static_cast<int>(format.sampleRate));
            audioFormat.setChannelCount(static_cast<int>(format.channelsPerFrame));
            audioFormat.setSampleFormat(QAudioFormat::Int16);
            if (format.formatID != AudioFormatID::linearPCM || format.bitsPerChannel != 16
                || !device.isFormatSupported(audioFormat)) {
                status = QtAudioOutputBackend::kUnsupportedFormat;
                return;
            }
            m_device = new PulledBuffers(std::move(bufferReturned));
            m_sink = new QAudioSink(device, audioFormat);
        });
        return status;
    }

    std::expected<BufferID, int> allocateBuffer(qsizetype capacity) override
    {
        const BufferID buffer = static_cast<BufferID>(m_capacities.size()) + 1;
        m_capacities.emplace(buffer, capacity);
        return buffer;
    }

    int enqueue(BufferID buffer, QByteArrayView data) override
    {
        const auto capacity = m_capacities.find(buffer);
        if (capacity == m_capacities.end() || !m_device)
            return QtAudioOutputBackend::kUnknownBuffer;
        if (data.size() > capacity->second)
            return QtAudioOutputBackend::kBufferTooSmall;
        m_device->append(buffer, data.toByteArray());
        return 0;
    }

    int setVolume(float volume) override
    {
        onThread([&] {
            if (m_sink)
                m_sink->setVolume(volume);
        });
        return 0;
    }

    int start() override
    {
        int status = 0;
        onThread([&] {
            if (!m_sink) {
                status = QAudio::FatalError;
                return;
            }
            if (!m_sinkStarted) {
                m_device->open(QIODevice::ReadOnly);
                m_sink->start(m_device);
                m_sinkStarted = true;
            } else {
                m_sink->resume();
            }
            if (m_sink->state() == QAudio::StoppedState)
                status = m_sink->error() != QAudio::NoError ? static_cast<int>(m_sink->error()) : QAudio::OpenError;
        });
        return status;
    }

    void pause() override
    {
        onThread([this] {
            if (m_sink)
                m_sink->suspend();
        });
    }

    void stop() override
    {
        onThread([this] {
            if (m_sink)
                m_sink->stop();
            delete m_sink;
            delete m_device;
            m_sink = nullptr;
            m_device = nullptr;
        });
    }

private:
    // Runs `work` on the output thread and waits for it. The wait is on a lock of ours rather than a
    // blocking queued call, whose semaphore ThreadSanitizer does not see (Qt is not built with it):
    // the work's writes are ordered before the caller's reads by a lock every tool sees, as
    // queueCall orders the caller's writes before the work.
    template <typename F>
    void onThread(F&& work)
    {
        std::mutex finishing;
        std::condition_variable finished;
        bool done = false;
        nimbra::queueCall(m_context, [&] {
            work();
            std::lock_guard lock(finishing);
            done = true;
            finished.notify_one();
        });
        std::unique_lock lock(finishing);
        finished.wait(lock, [&] { return done; });
    }

    QThread m_thread;
    QObject* m_context;
    // Touched on the output thread only.
    QAudioSink* m_sink = nullptr;
    PulledBuffers* m_device = nullptr;
    bool m_sinkStarted = false;
    // Touched on the caller's queue only.
    std::map<BufferID, qsizetype> m_capacities;
};

} // namespace

std::expected<std::unique_ptr<AudioOutputStream>, int> makeQtAudioOutput(const AudioStreamDescription& format,
                                                                         AudioOutputBackend::BufferReturned bufferReturned)
{
    auto stream = std::make_unique<QtAudioOutputStream>();
    if (const int status = stream->open(format, std::move(bufferReturned)); status != 0)
        return std::unexpected(status);
    return stream;
}

} // namespace orlentis
