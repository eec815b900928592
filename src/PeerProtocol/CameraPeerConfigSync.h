#pragma once

#include "PeerProtocol/CameraPeerJson.h"
#include "PeerProtocol/CameraPeerMessageSizeLimits.h"

namespace orlentis {

enum class CameraPeerConfigSyncOperation { requestSnapshot, snapshot, patch, acknowledgement, rejection };

QString cameraPeerConfigSyncOperationText(CameraPeerConfigSyncOperation operation);
std::optional<CameraPeerConfigSyncOperation> cameraPeerConfigSyncOperationFromText(QStringView text);

// One step of a configuration exchange between two peers. The configuration travels as opaque
// bytes: revision, schema version, content type and checksum are carried, never interpreted
// here. The only rule is the payload limit.
struct CameraPeerConfigSyncEnvelope {
    static constexpr QStringView kTypeName = u"CameraPeerConfigSyncEnvelope";

    QUuid id{};
    CameraPeerConfigSyncOperation operation = CameraPeerConfigSyncOperation::requestSnapshot;
    QString originPeerID{};
    std::optional<QString> targetPeerID{};
    QString revision{};
    QString schemaVersion{};
    QString payloadContentType{};
    QByteArray payload{};
    std::optional<QString> checksum{};
    CameraPeerDate createdAt{};

    // Validates before anything is made; no message exists on failure. The limits are not kept.
    static std::expected<CameraPeerConfigSyncEnvelope, CameraPeerFailure> make(CameraPeerConfigSyncEnvelope fields,
                                                                                const CameraPeerMessageSizeLimits& limits = {});
    CameraPeerChecked validate(const CameraPeerMessageSizeLimits& limits = {}) const;

    CameraPeerEncoded toJson() const;
    // Holds the payload to the default limit, whatever limits the caller works with.
    static CameraPeerDecoded<CameraPeerConfigSyncEnvelope> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerConfigSyncEnvelope&) const = default;
};

} // namespace orlentis
