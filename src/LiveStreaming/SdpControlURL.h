#pragma once

#include "Models/OrlentisError.h"
#include "NimbraCore/UrlComponents.h"

#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// Resolution of SDP control attributes into RTSP request URIs.
//
// Request URIs go verbatim into the request line: they keep their percent escapes as written and
// are refused when they hold a space, CR or LF, which would split or end the line.
class SdpControlURL {
public:
    SdpControlURL() = delete;

    // The request URI of a SETUP or PLAY: an absent, empty or "*" control gives the base, an absolute
    // rtsp(s) control is taken as is, a control starting with "/" replaces the base's path, and any
    // other control is appended to the base with exactly one "/" between them. The base is
    // `contentBase` when present, else `streamResource`.
    static std::expected<QString, OrlentisError> resolveResource(const std::optional<QString>& control,
                                                                 const std::optional<QString>& contentBase,
                                                                 const QString& streamResource);

    // The same with the resource text of `streamURL` as the stream resource; gives `streamURL`
    // itself when the result is not a valid URL.
    static nimbra::UrlComponents resolve(const std::optional<QString>& control,
                                         const std::optional<QString>& contentBase,
                                         const nimbra::UrlComponents& streamURL);

    // The request-URI text of a URL: scheme, host, port, path (or "/") and a non-empty query;
    // user, password and fragment are dropped.
    static std::expected<QString, OrlentisError> resourceString(const nimbra::UrlComponents& url);
};

} // namespace orlentis
