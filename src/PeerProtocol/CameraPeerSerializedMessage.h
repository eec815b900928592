#pragma once

#include "PeerProtocol/CameraPeerJson.h"
#include "PeerProtocol/CameraPeerMessageSizeLimits.h"

namespace orlentis {

// Encoded bytes with their media type, never larger than the envelope limit they were made with.
struct CameraPeerSerializedMessage {
    static constexpr QStringView kTypeName = u"CameraPeerSerializedMessage";

    QString contentType;
    QByteArray data;
    CameraPeerDate createdAt;

    static std::expected<CameraPeerSerializedMessage, CameraPeerFailure>
    make(QString contentType, QByteArray data, CameraPeerDate createdAt, const CameraPeerMessageSizeLimits& limits = {});

    CameraPeerEncoded toJson() const;
    // Measures the data against the default envelope limit, whatever limits the caller uses.
    static CameraPeerDecoded<CameraPeerSerializedMessage> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerSerializedMessage&) const = default;
};

} // namespace orlentis
