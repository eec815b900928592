#include "PeerProtocol/CameraPeerMediaFrameMetadata.h"

#include <array>
#include <limits>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerMediaFrameFlag, const char16_t*>, 5> kFlags = {{
    {CameraPeerMediaFrameFlag::keyFrame, u"keyFrame"},
    {CameraPeerMediaFrameFlag::config, u"config"},
    {CameraPeerMediaFrameFlag::discontinuity, u"discontinuity"},
    {CameraPeerMediaFrameFlag::endOfStream, u"endOfStream"},
    {CameraPeerMediaFrameFlag::corrupted, u"corrupted"},
}};

CameraPeerChecked checkByteCount(std::int64_t byteCount)
{
    if (byteCount >= 0)
        return {};
    return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed, QStringLiteral("Frame byte count cannot be negative"),
                                             QStringLiteral("byteCount"), std::nullopt,
                                             {{QStringLiteral("byteCount"), QString::number(byteCount)}}});
}

nimbra::json::Decoded<std::int32_t> requiredInt32(const ExactJsonValue& json, QStringView key)
{
    const auto value = exact::requiredInt64(json, key);
    if (!value)
        return std::unexpected(value.error());
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(nimbra::json::invalidValue(key));
    return std::int32_t(*value);
}

} // namespace

QString cameraPeerMediaFrameFlagText(CameraPeerMediaFrameFlag flag)
{
    return CameraPeerJson::textOf(kFlags, flag);
}

std::optional<CameraPeerMediaFrameFlag> cameraPeerMediaFrameFlagFromText(QStringView text)
{
    return CameraPeerJson::valueOf<CameraPeerMediaFrameFlag>(kFlags, text);
}

std::expected<CameraPeerMediaFrameMetadata, CameraPeerFailure> CameraPeerMediaFrameMetadata::make(CameraPeerMediaFrameMetadata fields)
{
    if (auto checked = checkByteCount(fields.byteCount); !checked)
        return std::unexpected(checked.error());
    return fields;
}

CameraPeerChecked CameraPeerMediaFrameMetadata::validateEncodedMetadataSize(const CameraPeerMessageSerializer& serializer) const
{
    const auto encoded = serializer.encode(*this);
    if (!encoded)
        return std::unexpected(encoded.error());
    return serializer.limits().validateFrameMetadataSize(encoded->data.size());
}

CameraPeerEncoded CameraPeerMediaFrameMetadata::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.put(QStringLiteral("streamID"), streamID.toJson());
    json.put(QStringLiteral("trackID"), ExactJsonValue::string(trackID));
    json.put(QStringLiteral("mediaKind"), ExactJsonValue::string(cameraPeerMediaKindText(mediaKind)));
    json.put(QStringLiteral("codec"), ExactJsonValue::string(cameraPeerMediaCodecText(codec)));
    json.put(QStringLiteral("sequenceNumber"), ExactJsonValue::unsignedInteger(sequenceNumber));
    json.put(QStringLiteral("presentationTimestamp"), ExactJsonValue::integer(presentationTimestamp));
    if (decodeTimestamp)
        json.put(QStringLiteral("decodeTimestamp"), ExactJsonValue::integer(*decodeTimestamp));
    if (duration)
        json.put(QStringLiteral("duration"), ExactJsonValue::integer(*duration));
    json.put(QStringLiteral("timeScale"), ExactJsonValue::integer(timeScale));
    json.put(QStringLiteral("byteCount"), ExactJsonValue::integer(byteCount));
    json.put(QStringLiteral("flags"), CameraPeerJson::enumList(flags, cameraPeerMediaFrameFlagText));
    if (checksum)
        json.put(QStringLiteral("checksum"), ExactJsonValue::string(*checksum));
    if (capturedAt)
        json.put(QStringLiteral("capturedAt"), CameraPeerJson::date(*capturedAt));
    json.put(QStringLiteral("sentAt"), CameraPeerJson::date(sentAt));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerMediaFrameMetadata> CameraPeerMediaFrameMetadata::fromJson(const ExactJsonValue& json)
{
    QUuid id;
    std::optional<CameraPeerStreamID> streamID;
    CameraPeerJson::FieldReader read;
    if (!read.take(CameraPeerJson::requiredUuid(json, u"id"), id) || !read.take(CameraPeerStreamID::fromMember(json, u"streamID"), streamID))
        return read.failure();
    CameraPeerMediaFrameMetadata frame{.id = id, .streamID = std::move(*streamID)};
    if (!read.take(exact::requiredString(json, u"trackID"), frame.trackID)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerMediaKind>(json, u"mediaKind", cameraPeerMediaKindFromText), frame.mediaKind)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerMediaCodec>(json, u"codec", cameraPeerMediaCodecFromText), frame.codec)
        || !read.take(exact::requiredUInt64(json, u"sequenceNumber"), frame.sequenceNumber)
        || !read.take(exact::requiredInt64(json, u"presentationTimestamp"), frame.presentationTimestamp)
        || !read.take(exact::optionalInt64(json, u"decodeTimestamp"), frame.decodeTimestamp)
        || !read.take(exact::optionalInt64(json, u"duration"), frame.duration)
        || !read.take(requiredInt32(json, u"timeScale"), frame.timeScale)
        || !read.take(exact::requiredInt64(json, u"byteCount"), frame.byteCount)
        || !read.take(CameraPeerJson::requiredEnumList<CameraPeerMediaFrameFlag>(json, u"flags", cameraPeerMediaFrameFlagFromText), frame.flags)
        || !read.take(exact::optionalString(json, u"checksum"), frame.checksum)
        || !read.take(CameraPeerJson::optionalDate(json, u"capturedAt"), frame.capturedAt)
        || !read.take(CameraPeerJson::requiredDate(json, u"sentAt"), frame.sentAt))
        return read.failure();
    if (auto checked = checkByteCount(frame.byteCount); !checked)
        return std::unexpected(checked.error());
    return frame;
}

} // namespace orlentis
