#include "PeerProtocol/CameraPeerMessageSizeLimits.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;

CameraPeerChecked CameraPeerMessageSizeLimits::validateSize(std::int64_t byteCount, std::int64_t maximum, const QString& field)
{
    if (byteCount < 0)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed, QStringLiteral("Byte count cannot be negative"),
                                                 field, std::nullopt, {{QStringLiteral("byteCount"), QString::number(byteCount)}}});
    if (byteCount <= maximum)
        return {};
    return std::unexpected(CameraPeerFailure{
        CameraPeerErrorCode::messageTooLarge,
        QStringLiteral("Message size %1 exceeds limit %2").arg(byteCount).arg(maximum),
        field,
        std::nullopt,
        {{QStringLiteral("byteCount"), QString::number(byteCount)}, {QStringLiteral("maximum"), QString::number(maximum)}}});
}

CameraPeerChecked CameraPeerMessageSizeLimits::validateHandshakeSize(std::int64_t byteCount) const
{
    return validateSize(byteCount, maximumHandshakeBytes, QStringLiteral("handshake"));
}

CameraPeerChecked CameraPeerMessageSizeLimits::validateEnvelopeSize(std::int64_t byteCount) const
{
    return validateSize(byteCount, maximumEnvelopeBytes, QStringLiteral("envelope"));
}

CameraPeerChecked CameraPeerMessageSizeLimits::validatePayloadSize(std::int64_t byteCount) const
{
    return validateSize(byteCount, maximumPayloadBytes, QStringLiteral("payload"));
}

CameraPeerChecked CameraPeerMessageSizeLimits::validateFrameMetadataSize(std::int64_t byteCount) const
{
    return validateSize(byteCount, maximumFrameMetadataBytes, QStringLiteral("frameMetadata"));
}

namespace {

struct Member {
    const char16_t* name;
    std::int64_t CameraPeerMessageSizeLimits::*field;
};

constexpr Member kMembers[] = {
    {u"maximumHandshakeBytes", &CameraPeerMessageSizeLimits::maximumHandshakeBytes},
    {u"maximumEnvelopeBytes", &CameraPeerMessageSizeLimits::maximumEnvelopeBytes},
    {u"maximumPayloadBytes", &CameraPeerMessageSizeLimits::maximumPayloadBytes},
    {u"maximumFrameMetadataBytes", &CameraPeerMessageSizeLimits::maximumFrameMetadataBytes},
};

} // namespace

ExactJsonValue CameraPeerMessageSizeLimits::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    for (const Member& member : kMembers)
        json.insert(QString::fromUtf16(member.name), ExactJsonValue::integer(this->*member.field));
    return json;
}

std::expected<CameraPeerMessageSizeLimits, std::variant<nimbra::json::DecodeError, CameraPeerFailure>>
CameraPeerMessageSizeLimits::fromJson(const ExactJsonValue& json)
{
    CameraPeerMessageSizeLimits limits;
    for (const Member& member : kMembers) {
        const auto value = nimbra::json::exact::requiredInt64(json, member.name);
        if (!value)
            return std::unexpected(value.error());
        limits.*member.field = *value;
    }
    for (const Member& member : kMembers) {
        if (limits.*member.field < 1) {
            const QString name = QString::fromUtf16(member.name);
            return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed, name + QStringLiteral(" must be positive"),
                                                     name, std::nullopt,
                                                     {{QStringLiteral("value"), QString::number(limits.*member.field)}}});
        }
    }
    return limits;
}

} // namespace orlentis
