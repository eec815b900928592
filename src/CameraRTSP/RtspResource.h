#pragma once

#include "Models/OrlentisError.h"
#include "NimbraCore/UrlComponents.h"

#include <QString>

#include <expected>

namespace orlentis {

// The request target of a URL and its log-safe form.
class RtspResource {
public:
    RtspResource() = delete;

    // Scheme, host, port, path (or "/") and a non-empty query; no user information. Fails for a
    // URL whose text would split the request line.
    static std::expected<QString, OrlentisError> string(const nimbra::UrlComponents& url);
    // A target that parses as a URL with a scheme loses its user, password and query values;
    // anything else ("*") stays as it is.
    static QString redacted(const QString& resource);
    // Only scheme://host:port (the RTSP default port when the URL names none), as a stream's path
    // may itself be a secret; "[redacted]" for a target that is not such a URL.
    static QString withoutPath(const QString& resource);
};

} // namespace orlentis
