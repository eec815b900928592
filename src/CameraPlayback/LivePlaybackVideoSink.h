#pragma once

#include "CameraPlayback/LivePlaybackAudioOutput.h"
#include "CameraPlayback/LivePlaybackRenderTarget.h"
#include "CameraVideo/LiveVideoSnapshotter.h"
#include "LiveStreaming/LiveVideoFrameSink.h"
#include "NimbraCore/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace orlentis {

// The video sink of one session: takes every frame on the session's thread, marks its arrival,
// hands it to the render target for this session only, offers it to the snapshotter, and reports
// the first frame once.
class LivePlaybackVideoSink final : public LiveVideoFrameSink {
public:
    using OnFirstFrame = std::function<void(const LiveVideoFrame&)>;

    LivePlaybackVideoSink(std::int64_t sessionID, std::shared_ptr<LivePlaybackRenderTarget> renderTarget,
                          std::shared_ptr<LivePlaybackFrameActivity> frameActivity,
                          std::shared_ptr<LiveVideoSnapshotter> snapshotter, std::shared_ptr<nimbra::MonotonicClock> clock,
                          OnFirstFrame onFirstFrame);

    void receive(const LiveVideoFrame& frame) override;
    // Applies the format for this session ahead of its frames; the event task applies it again,
    // which changes nothing.
    void receiveFormat(const LiveVideoFormat& format) override;

private:
    const std::int64_t m_sessionID;
    std::shared_ptr<LivePlaybackRenderTarget> m_renderTarget;
    std::shared_ptr<LivePlaybackFrameActivity> m_frameActivity;
    std::shared_ptr<LiveVideoSnapshotter> m_snapshotter;
    std::shared_ptr<nimbra::MonotonicClock> m_clock;
    OnFirstFrame m_onFirstFrame;
    std::mutex m_mutex;
    bool m_reportedFirstFrame = false;
};

} // namespace orlentis
