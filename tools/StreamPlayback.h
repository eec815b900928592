#pragma once

#include "Models/CameraTransportMode.h"
#include "Models/UniFiProtectCameraReference.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <expected>
#include <optional>

namespace orlentis {

// Plays one RTSP address through the application's playback path (session factory, playback
// view model, render pipeline, display view) for a while and reports what it showed; with several
// tiles, as a mosaic: one window of that many playbacks of the address.
// A UniFi Protect camera plays from its record instead: the session factory's Protect branch
// resolves its stream through the console's client and plays it with the console's pin, as the
// application does.
struct StreamPlaybackProtectCamera {
    UniFiProtectSystemRecord system;
    UniFiProtectCameraReference camera;
};

struct StreamPlaybackRequest {
    QString url; // rtsp:// or rtsps://, credentials in its user information
    int seconds = 10;
    std::optional<QString> snapshotPath{}; // where the first tile's last painted picture goes as JPEG
    QSize viewSize{640, 360}; // the whole window
    int tiles = 1;
    std::optional<QByteArray> serverCertificate{}; // DER of the RTSPS leaf to trust, as --pin gives it
    CameraTransportMode transport = CameraTransportMode::tcp; // the camera's media transport, as --transport gives it
    // The moment the times of the first picture count from (the start of the process).
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool markFirstFrame = false; // "first painted frame" on stderr when the first tile paints its first picture
    std::optional<StreamPlaybackProtectCamera> protect{}; // plays this camera; url and serverCertificate are unused
    // Ends the run once every tile's decoder gave this many pictures (painted or dropped), seconds at most.
    std::optional<qint64> frames{};
};

inline constexpr int kMaximumTiles = 64;

// Main thread of a QApplication only (offscreen is fine); runs the event loop while it plays.
// The object holds framesPainted (new pictures painted), framesDecoded (frames the display's sink
// handed to its decoder), framesDropped (frames the sink skipped while behind or waiting for a key
// frame; its renderer count restarts at each key frame), issues (their texts), recoveries, status
// (and statusMessage when it failed), snapshot or snapshotError, playedSeconds and cpuSeconds (the
// whole process's) with cpuMsPerFrame over the frames decoded, guiThreadCpuSeconds (the GUI thread's), and the times from the request's
// start in milliseconds: firstFrameReceivedMs (and firstKeyFrameReceivedMs), firstFrameDecodedMs and
// firstFramePaintedMs, each when it happened.
// With several tiles the object holds each tile's figures under tiles, and status (streaming when
// every tile is). A malformed request is the only error.
std::expected<QJsonObject, QString> playStream(const StreamPlaybackRequest& request);

} // namespace orlentis
