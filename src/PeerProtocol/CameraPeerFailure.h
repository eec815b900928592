#pragma once

#include "NimbraCore/ExactJsonValue.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace orlentis {

enum class CameraPeerErrorCode {
    invalidMessage,
    invalidStreamID,
    messageTooLarge,
    unsupportedContentType,
    unsupportedProtocolVersion,
    protocolNameMismatch,
    authenticationRequired,
    authenticationFailed,
    authorizationDenied,
    transportUnavailable,
    streamNotFound,
    mediaUnavailable,
    serializationFailed,
    timeout,
    cancelled,
    validationFailed,
    unknown,
};

QString cameraPeerErrorCodeText(CameraPeerErrorCode code);
// Exact, case-sensitive; there is no fallback to unknown.
std::optional<CameraPeerErrorCode> cameraPeerErrorCodeFromText(QStringView text);

// The one error of the peer protocol: thrown by every check, and carried to the other peer by
// handshake responses and media status records.
struct CameraPeerFailure {
    static constexpr QStringView kTypeName = u"CameraPeerFailure";

    CameraPeerErrorCode code = CameraPeerErrorCode::unknown;
    QString message;
    std::optional<QString> field;
    std::optional<std::int64_t> retryAfterMilliseconds;
    std::map<QString, QString> details;

    // "field: message", or the message alone.
    QString errorDescription() const;

    nimbra::json::ExactJsonValue toJson() const;
    static nimbra::json::Decoded<CameraPeerFailure> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerFailure&) const = default;
};

} // namespace orlentis
