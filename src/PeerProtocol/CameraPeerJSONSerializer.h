#pragma once

#include "PeerProtocol/CameraPeerMessageSerializer.h"

namespace orlentis {

// Compact JSON with sorted keys and "\/", dates as milliseconds since 1970, bytes as Base64.
class CameraPeerJSONSerializer final : public CameraPeerMessageSerializer {
public:
    static constexpr QStringView kTypeName = u"CameraPeerJSONSerializer";
    static inline const QString defaultContentType = QStringLiteral("application/vnd.orlentis.camera-peer+json");
    // Nesting deeper than any peer record needs is refused before it is decoded.
    static constexpr int kMaximumDepth = 64;

    explicit CameraPeerJSONSerializer(QString contentType = defaultContentType, CameraPeerMessageSizeLimits limits = {})
        : m_contentType(std::move(contentType))
        , m_limits(limits)
    {
    }

    QString contentType() const override { return m_contentType; }
    CameraPeerMessageSizeLimits limits() const override { return m_limits; }

    nimbra::json::ExactJsonValue toJson() const;
    static CameraPeerDecoded<CameraPeerJSONSerializer> fromJson(const nimbra::json::ExactJsonValue& json);

    // The peers' byte form of a JSON value.
    static QByteArray write(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerJSONSerializer& other) const
    {
        return m_contentType == other.m_contentType && m_limits == other.m_limits;
    }

protected:
    std::expected<CameraPeerSerializedMessage, CameraPeerFailure> encodeJson(const nimbra::json::ExactJsonValue& json) const override;
    std::expected<nimbra::json::ExactJsonValue, CameraPeerFailure> decodeJson(const CameraPeerSerializedMessage& message,
                                                                             QStringView typeName) const override;

private:
    QString m_contentType;
    CameraPeerMessageSizeLimits m_limits;
};

} // namespace orlentis
