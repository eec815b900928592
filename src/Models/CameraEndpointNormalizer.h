#pragma once

#include "Models/OrlentisError.h"

#include "NimbraCore/UrlComponents.h"

#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// Turns typed camera addresses into the URLs the streaming and ONVIF code connects to. The results keep
// every component as written (scheme and host case, port digits, percent-escapes): stored endpoints and
// configuration fingerprints are compared as text.
namespace CameraEndpointNormalizer {

// Trims the text, assumes "rtsp://" when no scheme is written, and adds the separate user name
// and password where the address carries none (percent-encoded, so they cannot change the
// address). Fails with invalidConfiguration("Invalid RTSP URL"); the address is never part of
// the error, so credentials cannot leak through it.
std::expected<nimbra::UrlComponents, OrlentisError> rtspURL(const QString& endpoint, const QString& username, const QString& password);

// A host, host:port or full URL as the ONVIF device service address: "http://" is assumed and an
// empty or "/" path becomes "/onvif/device_service". Fails with invalidConfiguration("Invalid ONVIF URL").
std::expected<nimbra::UrlComponents, OrlentisError> onvifURL(const QString& endpoint);

// The key under which two ONVIF addresses are the same device: lower-case host, a non-default
// port and the decoded path. Nothing when the address is not a valid ONVIF address.
std::optional<QString> onvifMatchKey(const QString& endpoint);

} // namespace CameraEndpointNormalizer

} // namespace orlentis
