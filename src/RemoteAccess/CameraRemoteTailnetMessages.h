#pragma once

#include "NimbraCore/ExactJsonValue.h"

#include <cstdint>
#include <optional>

namespace orlentis {

enum class CameraRemoteTailnetNodeState { unknown, absent, pending, joined, expired, revoked };

QString cameraRemoteTailnetNodeStateText(CameraRemoteTailnetNodeState state);
std::optional<CameraRemoteTailnetNodeState> cameraRemoteTailnetNodeStateFromText(QStringView text);

// The bodies the provisioning service exchanges. Requests are written strictly; answers are read
// leniently (aliases, a nested "tailnet" object), as the service answers in more than one shape.
struct CameraRemoteEmptyResponse {
    static constexpr QStringView kTypeName = u"CameraRemoteEmptyResponse";
    static nimbra::json::Decoded<CameraRemoteEmptyResponse> fromJson(const nimbra::json::ExactJsonValue&) { return CameraRemoteEmptyResponse{}; }
    bool operator==(const CameraRemoteEmptyResponse&) const = default;
};

struct CameraRemoteHealthResponse {
    static constexpr QStringView kTypeName = u"CameraRemoteHealthResponse";
    bool ok = false;
    std::optional<QString> build;
    std::optional<bool> headscaleReachable;

    static nimbra::json::Decoded<CameraRemoteHealthResponse> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraRemoteHealthResponse&) const = default;
};

// Provision and repair send the same fields.
struct CameraRemoteTailnetProvisionRequest {
    std::optional<QString> spaceID;
    QString clientDeviceID;
    std::optional<QString> headscaleNodeID;
    std::optional<QString> rendezvousToken; // a secret: never logged

    nimbra::json::ExactJsonValue toJson() const;
    bool operator==(const CameraRemoteTailnetProvisionRequest&) const = default;
};
using CameraRemoteTailnetRepairRequest = CameraRemoteTailnetProvisionRequest;

struct CameraRemoteTailnetRevokeRequest {
    std::optional<QString> spaceID;
    QString clientDeviceID;

    nimbra::json::ExactJsonValue toJson() const;
    bool operator==(const CameraRemoteTailnetRevokeRequest&) const = default;
};

struct CameraRemoteTailnetProvisionResponse {
    static constexpr QStringView kTypeName = u"CameraRemoteTailnetProvisionResponse";
    QString coordinationURL;
    QString preAuthKey; // a secret: never logged
    QString namespaceName;
    std::int64_t expiresAt = 0;

    nimbra::json::ExactJsonValue toJson() const;
    static nimbra::json::Decoded<CameraRemoteTailnetProvisionResponse> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraRemoteTailnetProvisionResponse&) const = default;
};

struct CameraRemoteTailnetRepairResponse {
    static constexpr QStringView kTypeName = u"CameraRemoteTailnetRepairResponse";
    CameraRemoteTailnetNodeState state = CameraRemoteTailnetNodeState::unknown;
    std::optional<CameraRemoteTailnetProvisionResponse> provision;
    std::optional<QString> repairedAt;
    std::optional<QString> message;

    static nimbra::json::Decoded<CameraRemoteTailnetRepairResponse> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraRemoteTailnetRepairResponse&) const = default;
};

struct CameraRemoteTailnetRevokeResponse {
    static constexpr QStringView kTypeName = u"CameraRemoteTailnetRevokeResponse";
    bool revoked = false;
    std::optional<QString> revokedAt;
    std::optional<QString> namespaceName;

    static nimbra::json::Decoded<CameraRemoteTailnetRevokeResponse> fromJson(const nimbra::json::ExactJsonValue& json);
    bool operator==(const CameraRemoteTailnetRevokeResponse&) const = default;
};

} // namespace orlentis
