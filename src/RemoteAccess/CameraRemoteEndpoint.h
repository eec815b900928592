#pragma once

#include "RemoteAccess/CameraRemoteError.h"

#include <QUrl>

#include <expected>
#include <vector>

namespace orlentis {

enum class CameraRemoteHTTPMethod { get, post, put, del };

QString cameraRemoteHTTPMethodText(CameraRemoteHTTPMethod method);

struct CameraRemoteQueryItem {
    QString name;
    std::optional<QString> value;
    bool operator==(const CameraRemoteQueryItem&) const = default;
};

// One operation of the provisioning service: method, path below the base address, query items
// and whether it needs a bearer token.
struct CameraRemoteEndpoint {
    CameraRemoteHTTPMethod method = CameraRemoteHTTPMethod::get;
    QString path; // percent-encoded already; a leading "/" is optional
    std::vector<CameraRemoteQueryItem> queryItems;
    bool requiresAuthorization = false;

    // The base path without trailing "/" followed by the endpoint's path; the base query first.
    std::expected<QUrl, CameraRemoteError> url(const QUrl& baseURL) const;

    bool operator==(const CameraRemoteEndpoint&) const = default;
};

namespace CameraRemoteEndpoints {
const CameraRemoteEndpoint& health();
const CameraRemoteEndpoint& provisionTailnet();
const CameraRemoteEndpoint& repairTailnet();
const CameraRemoteEndpoint& revokeTailnet();
} // namespace CameraRemoteEndpoints

} // namespace orlentis
