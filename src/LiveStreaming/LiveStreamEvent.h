#pragma once

#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LiveAudioFrame.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"

#include <QString>

#include <variant>

namespace orlentis {

// The audio part failed while video goes on; the message is user-facing.
struct LiveAudioError {
    QString message;
};

// One element of a source's event stream.
struct LiveStreamEvent {
    using Payload = std::variant<LiveStreamStatus, LiveVideoFormat, LiveVideoFrame, LiveAudioFormat,
                                 LiveAudioFrame, LiveAudioError>;

    Payload payload;

    // Frames may be dropped when the consumer lags; statuses, formats and audio errors never are.
    bool isFrame() const
    {
        return std::holds_alternative<LiveVideoFrame>(payload) || std::holds_alternative<LiveAudioFrame>(payload);
    }
};

} // namespace orlentis
