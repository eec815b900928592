#include "PeerProtocol/CameraPeerMedia.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;
using CameraPeerJson::textOf;
using CameraPeerJson::valueOf;

namespace {

constexpr std::array<std::pair<CameraPeerMediaDirection, const char16_t*>, 2> kDirections = {{
    {CameraPeerMediaDirection::publish, u"publish"},
    {CameraPeerMediaDirection::subscribe, u"subscribe"},
}};

constexpr std::array<std::pair<CameraPeerMediaKind, const char16_t*>, 3> kKinds = {{
    {CameraPeerMediaKind::video, u"video"},
    {CameraPeerMediaKind::audio, u"audio"},
    {CameraPeerMediaKind::metadata, u"metadata"},
}};

constexpr std::array<std::pair<CameraPeerMediaCodec, const char16_t*>, 9> kCodecs = {{
    {CameraPeerMediaCodec::h264, u"h264"},
    {CameraPeerMediaCodec::h265, u"h265"},
    {CameraPeerMediaCodec::mjpeg, u"mjpeg"},
    {CameraPeerMediaCodec::aac, u"aac"},
    {CameraPeerMediaCodec::opus, u"opus"},
    {CameraPeerMediaCodec::pcmALaw, u"pcmALaw"},
    {CameraPeerMediaCodec::pcmMuLaw, u"pcmMuLaw"},
    {CameraPeerMediaCodec::timedMetadata, u"timedMetadata"},
    {CameraPeerMediaCodec::unknown, u"unknown"},
}};

constexpr std::array<std::pair<CameraPeerMediaControlAction, const char16_t*>, 7> kActions = {{
    {CameraPeerMediaControlAction::start, u"start"},
    {CameraPeerMediaControlAction::stop, u"stop"},
    {CameraPeerMediaControlAction::pause, u"pause"},
    {CameraPeerMediaControlAction::resume, u"resume"},
    {CameraPeerMediaControlAction::requestKeyFrame, u"requestKeyFrame"},
    {CameraPeerMediaControlAction::setMuted, u"setMuted"},
    {CameraPeerMediaControlAction::setQuality, u"setQuality"},
}};

constexpr std::array<std::pair<CameraPeerMediaStreamStatus, const char16_t*>, 7> kStatuses = {{
    {CameraPeerMediaStreamStatus::idle, u"idle"},
    {CameraPeerMediaStreamStatus::opening, u"opening"},
    {CameraPeerMediaStreamStatus::active, u"active"},
    {CameraPeerMediaStreamStatus::buffering, u"buffering"},
    {CameraPeerMediaStreamStatus::paused, u"paused"},
    {CameraPeerMediaStreamStatus::ended, u"ended"},
    {CameraPeerMediaStreamStatus::failed, u"failed"},
}};

void putOptional(CameraPeerJson::FieldWriter& json, const QString& key, const std::optional<std::int64_t>& value)
{
    if (value)
        json.put(key, ExactJsonValue::integer(*value));
}

void putOptional(CameraPeerJson::FieldWriter& json, const QString& key, const std::optional<double>& value)
{
    if (value)
        json.put(key, CameraPeerJson::number(*value, key));
}

void putOptional(CameraPeerJson::FieldWriter& json, const QString& key, const std::optional<QString>& value)
{
    if (value)
        json.put(key, ExactJsonValue::string(*value));
}

} // namespace

QString cameraPeerMediaDirectionText(CameraPeerMediaDirection direction) { return textOf(kDirections, direction); }
std::optional<CameraPeerMediaDirection> cameraPeerMediaDirectionFromText(QStringView text) { return valueOf<CameraPeerMediaDirection>(kDirections, text); }
QString cameraPeerMediaKindText(CameraPeerMediaKind kind) { return textOf(kKinds, kind); }
std::optional<CameraPeerMediaKind> cameraPeerMediaKindFromText(QStringView text) { return valueOf<CameraPeerMediaKind>(kKinds, text); }
QString cameraPeerMediaCodecText(CameraPeerMediaCodec codec) { return textOf(kCodecs, codec); }
std::optional<CameraPeerMediaCodec> cameraPeerMediaCodecFromText(QStringView text) { return valueOf<CameraPeerMediaCodec>(kCodecs, text); }
QString cameraPeerMediaControlActionText(CameraPeerMediaControlAction action) { return textOf(kActions, action); }
std::optional<CameraPeerMediaControlAction> cameraPeerMediaControlActionFromText(QStringView text)
{
    return valueOf<CameraPeerMediaControlAction>(kActions, text);
}
QString cameraPeerMediaStreamStatusText(CameraPeerMediaStreamStatus status) { return textOf(kStatuses, status); }
std::optional<CameraPeerMediaStreamStatus> cameraPeerMediaStreamStatusFromText(QStringView text)
{
    return valueOf<CameraPeerMediaStreamStatus>(kStatuses, text);
}

CameraPeerEncoded CameraPeerMediaTrackDescriptor::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), ExactJsonValue::string(id));
    json.put(QStringLiteral("kind"), ExactJsonValue::string(cameraPeerMediaKindText(kind)));
    json.put(QStringLiteral("codec"), ExactJsonValue::string(cameraPeerMediaCodecText(codec)));
    json.put(QStringLiteral("clockRate"), ExactJsonValue::integer(clockRate));
    putOptional(json, QStringLiteral("width"), width);
    putOptional(json, QStringLiteral("height"), height);
    putOptional(json, QStringLiteral("sampleRate"), sampleRate);
    putOptional(json, QStringLiteral("channelCount"), channelCount);
    putOptional(json, QStringLiteral("profile"), profile);
    if (codecPrivateData)
        json.put(QStringLiteral("codecPrivateData"), CameraPeerJson::bytes(*codecPrivateData));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerMediaTrackDescriptor> CameraPeerMediaTrackDescriptor::fromJson(const ExactJsonValue& json)
{
    CameraPeerMediaTrackDescriptor track;
    CameraPeerJson::FieldReader read;
    if (!read.take(exact::requiredString(json, u"id"), track.id)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerMediaKind>(json, u"kind", cameraPeerMediaKindFromText), track.kind)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerMediaCodec>(json, u"codec", cameraPeerMediaCodecFromText), track.codec)
        || !read.take(exact::requiredInt64(json, u"clockRate"), track.clockRate)
        || !read.take(exact::optionalInt64(json, u"width"), track.width)
        || !read.take(exact::optionalInt64(json, u"height"), track.height)
        || !read.take(exact::optionalInt64(json, u"sampleRate"), track.sampleRate)
        || !read.take(exact::optionalInt64(json, u"channelCount"), track.channelCount)
        || !read.take(exact::optionalString(json, u"profile"), track.profile)
        || !read.take(CameraPeerJson::optionalBytes(json, u"codecPrivateData"), track.codecPrivateData))
        return read.failure();
    return track;
}

CameraPeerEncoded CameraPeerMediaRequest::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.put(QStringLiteral("streamID"), streamID.toJson());
    json.put(QStringLiteral("direction"), ExactJsonValue::string(cameraPeerMediaDirectionText(direction)));
    json.put(QStringLiteral("requestedKinds"), CameraPeerJson::enumList(requestedKinds, cameraPeerMediaKindText));
    json.put(QStringLiteral("preferredCodecs"), CameraPeerJson::enumList(preferredCodecs, cameraPeerMediaCodecText));
    json.put(QStringLiteral("includeAudio"), ExactJsonValue::boolean(includeAudio));
    json.put(QStringLiteral("lowLatency"), ExactJsonValue::boolean(lowLatency));
    json.put(QStringLiteral("requestedAt"), CameraPeerJson::date(requestedAt));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerMediaRequest> CameraPeerMediaRequest::fromJson(const ExactJsonValue& json)
{
    QUuid id;
    std::optional<CameraPeerStreamID> streamID;
    CameraPeerJson::FieldReader read;
    if (!read.take(CameraPeerJson::requiredUuid(json, u"id"), id) || !read.take(CameraPeerStreamID::fromMember(json, u"streamID"), streamID))
        return read.failure();
    CameraPeerMediaRequest request{.id = id, .streamID = std::move(*streamID)};
    if (!read.take(CameraPeerJson::requiredEnum<CameraPeerMediaDirection>(json, u"direction", cameraPeerMediaDirectionFromText),
                   request.direction)
        || !read.take(CameraPeerJson::requiredEnumList<CameraPeerMediaKind>(json, u"requestedKinds", cameraPeerMediaKindFromText),
                      request.requestedKinds)
        || !read.take(CameraPeerJson::requiredEnumList<CameraPeerMediaCodec>(json, u"preferredCodecs", cameraPeerMediaCodecFromText),
                      request.preferredCodecs)
        || !read.take(exact::requiredBool(json, u"includeAudio"), request.includeAudio)
        || !read.take(exact::requiredBool(json, u"lowLatency"), request.lowLatency)
        || !read.take(CameraPeerJson::requiredDate(json, u"requestedAt"), request.requestedAt))
        return read.failure();
    return request;
}

CameraPeerEncoded CameraPeerMediaControl::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), CameraPeerJson::uuid(id));
    json.put(QStringLiteral("streamID"), streamID.toJson());
    json.put(QStringLiteral("action"), ExactJsonValue::string(cameraPeerMediaControlActionText(action)));
    putOptional(json, QStringLiteral("trackID"), trackID);
    if (boolValue)
        json.put(QStringLiteral("boolValue"), ExactJsonValue::boolean(*boolValue));
    putOptional(json, QStringLiteral("numericValue"), numericValue);
    putOptional(json, QStringLiteral("textValue"), textValue);
    json.put(QStringLiteral("issuedAt"), CameraPeerJson::date(issuedAt));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerMediaControl> CameraPeerMediaControl::fromJson(const ExactJsonValue& json)
{
    QUuid id;
    std::optional<CameraPeerStreamID> streamID;
    CameraPeerJson::FieldReader read;
    if (!read.take(CameraPeerJson::requiredUuid(json, u"id"), id) || !read.take(CameraPeerStreamID::fromMember(json, u"streamID"), streamID))
        return read.failure();
    CameraPeerMediaControl control{.id = id, .streamID = std::move(*streamID)};
    if (!read.take(CameraPeerJson::requiredEnum<CameraPeerMediaControlAction>(json, u"action", cameraPeerMediaControlActionFromText),
                   control.action)
        || !read.take(exact::optionalString(json, u"trackID"), control.trackID)
        || !read.take(exact::optionalBool(json, u"boolValue"), control.boolValue)
        || !read.take(exact::optionalDouble(json, u"numericValue"), control.numericValue)
        || !read.take(exact::optionalString(json, u"textValue"), control.textValue)
        || !read.take(CameraPeerJson::requiredDate(json, u"issuedAt"), control.issuedAt))
        return read.failure();
    return control;
}

CameraPeerEncoded CameraPeerMediaStatus::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("streamID"), streamID.toJson());
    json.put(QStringLiteral("status"), ExactJsonValue::string(cameraPeerMediaStreamStatusText(status)));
    ExactJsonValue trackList = ExactJsonValue::array();
    for (const CameraPeerMediaTrackDescriptor& track : tracks) {
        auto encoded = track.toJson();
        if (!encoded)
            return encoded;
        trackList.append(std::move(*encoded));
    }
    json.put(QStringLiteral("tracks"), std::move(trackList));
    putOptional(json, QStringLiteral("bitrateBps"), bitrateBps);
    putOptional(json, QStringLiteral("frameRate"), frameRate);
    putOptional(json, QStringLiteral("packetLossPercent"), packetLossPercent);
    putOptional(json, QStringLiteral("latencyMilliseconds"), latencyMilliseconds);
    if (failure)
        json.put(QStringLiteral("failure"), failure->toJson());
    json.put(QStringLiteral("updatedAt"), CameraPeerJson::date(updatedAt));
    return std::move(json).result();
}

namespace {

CameraPeerDecoded<std::vector<CameraPeerMediaTrackDescriptor>> requiredTracks(const ExactJsonValue& json, QStringView key)
{
    const auto array = exact::requiredArray(json, key);
    if (!array)
        return std::unexpected(array.error());
    std::vector<CameraPeerMediaTrackDescriptor> tracks;
    const auto& elements = (*array)->elements();
    for (size_t index = 0; index < elements.size(); ++index) {
        auto track = elements[index].kind() == ExactJsonValue::Kind::object
                         ? CameraPeerMediaTrackDescriptor::fromJson(elements[index])
                         : std::unexpected(CameraPeerDecodeError(nimbra::json::wrongType(u"")));
        if (!track) {
            if (auto* error = std::get_if<nimbra::json::DecodeError>(&track.error()))
                return std::unexpected(nimbra::json::nested(nimbra::json::nested(*error, qsizetype(index)), key));
            return std::unexpected(track.error());
        }
        tracks.push_back(std::move(*track));
    }
    return tracks;
}

} // namespace

CameraPeerDecoded<CameraPeerMediaStatus> CameraPeerMediaStatus::fromJson(const ExactJsonValue& json)
{
    std::optional<CameraPeerStreamID> streamID;
    CameraPeerJson::FieldReader read;
    if (!read.take(CameraPeerStreamID::fromMember(json, u"streamID"), streamID))
        return read.failure();
    CameraPeerMediaStatus report{.streamID = std::move(*streamID)};
    if (!read.take(CameraPeerJson::requiredEnum<CameraPeerMediaStreamStatus>(json, u"status", cameraPeerMediaStreamStatusFromText),
                   report.status)
        || !read.take(requiredTracks(json, u"tracks"), report.tracks)
        || !read.take(exact::optionalInt64(json, u"bitrateBps"), report.bitrateBps)
        || !read.take(exact::optionalDouble(json, u"frameRate"), report.frameRate)
        || !read.take(exact::optionalDouble(json, u"packetLossPercent"), report.packetLossPercent)
        || !read.take(exact::optionalDouble(json, u"latencyMilliseconds"), report.latencyMilliseconds)
        || !read.take(CameraPeerJson::optionalFailure(json, u"failure"), report.failure)
        || !read.take(CameraPeerJson::requiredDate(json, u"updatedAt"), report.updatedAt))
        return read.failure();
    return report;
}

} // namespace orlentis
