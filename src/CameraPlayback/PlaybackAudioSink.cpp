#include "CameraPlayback/PlaybackAudioSink.h"

#include "CameraAudio/QtAudioOutputBackend.h"

#include <QUuid>

namespace orlentis {

namespace {

class LiveAudioPlaybackSinkAdapter final : public PlaybackAudioSink {
public:
    LiveAudioPlaybackSinkAdapter()
        : m_sink(LiveAudioJitterBufferConfiguration{}, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                 std::make_shared<QtAudioOutputBackend>())
    {
    }

    void setEventHandler(EventHandler handler) override { m_sink.setEventHandler(std::move(handler)); }
    std::expected<void, OrlentisError> configure(const LiveAudioFormat& format) override { return m_sink.configure(format); }
    void enqueue(const LiveAudioFrame& frame) override { m_sink.enqueue(frame); }
    void setVolume(float volume) override { m_sink.setVolume(volume); }
    void stop(const QString& reason) override { m_sink.stop(reason); }
    QString diagnostics() override { return m_sink.diagnostics(); }
    bool needsRecovery() override { return m_sink.needsRecovery(); }

private:
    LiveAudioPlaybackSink m_sink;
};

} // namespace

std::shared_ptr<PlaybackAudioSink> PlaybackAudioSink::makeDefault()
{
    return std::make_shared<LiveAudioPlaybackSinkAdapter>();
}

} // namespace orlentis
