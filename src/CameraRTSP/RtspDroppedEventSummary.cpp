#include "CameraRTSP/RtspDroppedEventSummary.h"

namespace orlentis {

std::optional<QString> RtspDroppedEventSummary::flush(const QString& reason, bool force,
                                                      nimbra::MonotonicClock::TimePoint now)
{
    if (!hasPending())
        return std::nullopt;
    if (!force && now - m_lastSummary < kInterval)
        return std::nullopt;
    QString line = QStringLiteral("RTSP event stream dropped buffered event(s) reason=") + reason + u' '
                   + m_counts.description();
    m_counts = {};
    m_lastSummary = now;
    return line;
}

} // namespace orlentis
