#pragma once

#include "CameraProtect/UniFiProtectCameraConfig.h"
#include "Models/OrlentisError.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>

namespace orlentis::UniFiProtectStreamDocument {

// The channels an rtsps-stream answer offers: "high", "medium", "low" and "package", in that
// order, as channels 0 to 3. A quality whose address is not a plain RTSP(S) address fails the
// whole answer.
std::expected<QList<UniFiProtectCameraChannelConfig>, OrlentisError> streamChannels(QByteArrayView body);

// An rtsp or rtsps address with a host, no user part and a valid port.
std::expected<QUrl, OrlentisError> validatedStreamURL(const QString& text);

// The address to play: scheme lower-cased; "enableSrtp" dropped, or appended bare with SRTP.
std::expected<QUrl, OrlentisError> playbackURL(const QString& text, bool useSRTP);

// An identifier from the console or another device as one path segment, percent-encoded; an
// empty id or one holding "/", "?", "#" or "..", or a control character, is refused.
std::expected<QString, OrlentisError> pathSegment(const QString& id);

} // namespace orlentis::UniFiProtectStreamDocument
