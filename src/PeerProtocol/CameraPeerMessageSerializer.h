#pragma once

#include "PeerProtocol/CameraPeerSerializedMessage.h"

#include <type_traits>

namespace orlentis {

// The codec every peer message travels through. Records offer toJson(), fromJson() and a
// kTypeName; the codec turns them into labelled bytes and back, within its limits.
class CameraPeerMessageSerializer {
public:
    virtual ~CameraPeerMessageSerializer() = default;

    virtual QString contentType() const = 0;
    virtual CameraPeerMessageSizeLimits limits() const = 0;

    template <typename Message>
    std::expected<CameraPeerSerializedMessage, CameraPeerFailure> encode(const Message& message) const
    {
        const CameraPeerEncoded json = message.toJson();
        if (!json)
            return std::unexpected(encodingFailure(Message::kTypeName, json.error()));
        return encodeJson(*json);
    }

    template <typename Message>
    std::expected<Message, CameraPeerFailure> decode(const CameraPeerSerializedMessage& message) const
    {
        const auto json = decodeJson(message, Message::kTypeName);
        if (!json)
            return std::unexpected(json.error());
        auto decoded = Message::fromJson(*json);
        if (decoded)
            return std::move(*decoded);
        return std::unexpected(decodingFailure(Message::kTypeName, decoded.error()));
    }

    static CameraPeerFailure encodingFailure(QStringView typeName, const QString& reason);
    static CameraPeerFailure decodingFailure(QStringView typeName, const QString& reason);
    static CameraPeerFailure decodingFailure(QStringView typeName, const CameraPeerDecodeError& error);
    template <typename Error>
    static CameraPeerFailure decodingFailure(QStringView typeName, const Error& error)
        requires std::is_same_v<Error, nimbra::json::DecodeError>
    {
        return decodingFailure(typeName, CameraPeerDecodeError(error));
    }

protected:
    // The whole encoded message is measured against the envelope limit.
    virtual std::expected<CameraPeerSerializedMessage, CameraPeerFailure> encodeJson(const nimbra::json::ExactJsonValue& json) const = 0;
    // Content type first, then size, then parsing.
    virtual std::expected<nimbra::json::ExactJsonValue, CameraPeerFailure> decodeJson(const CameraPeerSerializedMessage& message,
                                                                                     QStringView typeName) const = 0;
};

} // namespace orlentis
