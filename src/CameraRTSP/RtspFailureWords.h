#pragma once

#include <QString>

namespace orlentis {

// The failures of an RTSP session said in a person's words: what went wrong and what to check.
// The protocol text travels beside them as the detail.
class RtspFailureWords {
public:
    RtspFailureWords() = delete;

    // "host:port" as the sentences name a camera, an IPv6 address in brackets.
    static QString address(const QString& host, int port);

    // A camera switched off or unplugged refuses or never answers the connection.
    static QString notAnswering(const QString& address);
    // A host name no resolver knows: nothing was ever asked of a camera.
    static QString nameNotFound(const QString& host);
    // DESCRIBE answered 404: the camera answers, but has no stream at the address's path.
    // Playback retries it slowly: a path rarely appears by itself.
    static QString missingStream(const QString& address);
    static bool isMissingStream(const QString& text);
};

} // namespace orlentis
