#include "CameraRTSP/RtspDroppedEventCounts.h"

#include <type_traits>

namespace orlentis {

void RtspDroppedEventCounts::add(const LiveStreamEvent::Payload& dropped)
{
    std::int64_t& counter = std::visit(
        [this](const auto& payload) -> std::int64_t& {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, LiveStreamStatus>)
                return status;
            else if constexpr (std::is_same_v<T, LiveVideoFormat>)
                return videoFormat;
            else if constexpr (std::is_same_v<T, LiveVideoFrame>)
                return videoFrame;
            else if constexpr (std::is_same_v<T, LiveAudioFormat>)
                return audioFormat;
            else if constexpr (std::is_same_v<T, LiveAudioFrame>)
                return audioFrame;
            else
                return audioError;
        },
        dropped);
    ++counter;
}

std::int64_t RtspDroppedEventCounts::total() const
{
    return status + videoFormat + videoFrame + audioFormat + audioFrame + audioError;
}

QString RtspDroppedEventCounts::description() const
{
    return QStringLiteral("total=%1 status=%2 videoFormat=%3 videoFrame=%4 audioFormat=%5 audioFrame=%6 audioError=%7")
        .arg(QString::number(total()), QString::number(status), QString::number(videoFormat),
             QString::number(videoFrame), QString::number(audioFormat), QString::number(audioFrame),
             QString::number(audioError));
}

} // namespace orlentis
