// What the RtspSessionEngine*.cpp files share: the log words and the connection error they all use.
#pragma once

#include "Models/OrlentisError.h"
#include "RTPDepacketizing/RtpMediaTimeline.h"

#include <QString>

#include <chrono>

namespace orlentis::rtspSession {

// The longest a log summary (binary receive, SRTP drops) waits before its next line.
inline constexpr std::chrono::seconds kSummaryInterval{5};

inline QString word(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString trackName(RtpMediaTrack track)
{
    return track == RtpMediaTrack::video ? QStringLiteral("video") : QStringLiteral("audio");
}

inline OrlentisError connectionFailed(const QString& message)
{
    return OrlentisError::streamingConnectionFailed(message);
}

} // namespace orlentis::rtspSession
