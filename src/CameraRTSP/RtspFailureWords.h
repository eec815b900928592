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
    // DESCRIBE answered 404 for a stream that played earlier in this run: the path is right, and
    // its source is away (a feed behind the server restarting). Playback retries it soon.
    static QString streamAway(const QString& address);
    static bool isStreamAway(const QString& text);
    // Both unicast transports refused with 461: the camera sends this stream by multicast only,
    // which is not played. Every retry meets it again, so it waits for the person.
    static QString multicastOnly(const QString& address);
    static bool isMulticastOnly(const QString& text);
};

} // namespace orlentis
