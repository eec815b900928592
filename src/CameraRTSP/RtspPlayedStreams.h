#pragma once

#include <QString>

namespace orlentis {

// The streams that played in this run of the application, by their address without credentials.
// A 404 for one of them is a source that went away (a feed behind the server restarting), not a
// path mistyped. Held in memory only, as digests: a path may be the key to the camera. Any thread.
class RtspPlayedStreams {
public:
    RtspPlayedStreams() = delete;

    static void notePlayed(const QString& stream);
    static bool hasPlayed(const QString& stream);
};

} // namespace orlentis
