#include "MultimediaModule/Qt/QtMicrophone.h"

#include "MultimediaModule/Qt/QtMultimediaParts.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <memory>

namespace orlentis {

namespace {

std::optional<AttachedSampleFormat> sampleFormat(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AttachedSampleFormat::uint8;
    case QAudioFormat::Int16:
        return AttachedSampleFormat::int16;
    case QAudioFormat::Int32:
        return AttachedSampleFormat::int32;
    case QAudioFormat::Float:
        return AttachedSampleFormat::float32;
    default:
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<QtMicrophone> QtMicrophone::defaultInput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return nullptr;
    return std::make_shared<QtMicrophone>(device);
}

std::shared_ptr<AttachedMicrophone> defaultQtMicrophone()
{
    return QtMicrophone::defaultInput();
}

QtMicrophone::QtMicrophone(QAudioDevice device) : m_device(std::move(device)) {}

QtMicrophone::~QtMicrophone()
{
    stop();
}

std::expected<void, OrlentisError> QtMicrophone::start(SampleHandler onSample)
{
    std::lock_guard lock(m_mutex);
    if (m_thread)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone is in use or unavailable.")));
    const QAudioFormat format = m_device.preferredFormat();
    const auto layout = sampleFormat(format.sampleFormat());
    if (!format.isValid() || !layout)
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone format is unavailable.")));

    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("Orlentis.AttachedCamera.microphone"));
    thread->start();
    // Owns the audio source on the thread; deleted there by stop().
    auto* context = new QObject;
    context->moveToThread(thread.get());
    bool started = false;
    QMetaObject::invokeMethod(
        context,
        [&] {
            auto* source = new QAudioSource(m_device, format, context);
            QIODevice* input = source->start();
            if (!input || source->error() != QAudio::NoError)
                return;
            started = true;
            // A read may end inside a sample frame; the rest of it waits for the next read.
            auto partial = std::make_shared<QByteArray>();
            QObject::connect(input, &QIODevice::readyRead, source, [=] {
                QByteArray bytes = *partial + input->readAll();
                const int frameBytes = format.bytesPerFrame();
                if (frameBytes <= 0)
                    return;
                const std::int64_t frames = bytes.size() / frameBytes;
                *partial = bytes.mid(frames * frameBytes);
                if (frames == 0)
                    return;
                bytes.truncate(frames * frameBytes);
                // The samples were captured over the time it took to fill this buffer.
                const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
                AttachedAudioSample sample;
                sample.sampleRate = format.sampleRate();
                sample.channels = format.channelCount();
                sample.sampleFormat = *layout;
                sample.data = std::move(bytes);
                sample.presentationTime = {now - frames * 1'000'000 / std::max(format.sampleRate(), 1), 1'000'000};
                onSample(std::move(sample));
            });
        },
        Qt::BlockingQueuedConnection);
    m_context = context;
    m_thread = std::move(thread);
    if (!started) {
        stopLocked();
        return std::unexpected(OrlentisError::failed(QStringLiteral("The microphone is in use or unavailable.")));
    }
    return {};
}

void QtMicrophone::stop()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

void QtMicrophone::stopLocked()
{
    if (!m_thread)
        return;
    // The source stops and is destroyed on its own thread, so no handler runs after this.
    QMetaObject::invokeMethod(m_context, [context = m_context] { delete context; }, Qt::BlockingQueuedConnection);
    m_context = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

} // namespace orlentis
