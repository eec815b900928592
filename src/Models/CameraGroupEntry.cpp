#include "Models/CameraGroupEntry.h"

#include "Models/CameraGroupRecord.h"
#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

CameraGroupEntry CameraGroupEntry::make(const QUuid& id, const QUuid& cameraID, std::int64_t tileScale,
                                        bool audioPlaybackEnabled, CameraOrientation orientation)
{
    return {id, cameraID, CameraGroupRecord::clampedScale(tileScale), audioPlaybackEnabled, orientation};
}

QJsonObject CameraGroupEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("cameraID"), nimbra::json::uuidValue(cameraID)},
                       {QStringLiteral("tileScale"), tileScale},
                       {QStringLiteral("audioPlaybackEnabled"), audioPlaybackEnabled},
                       {QStringLiteral("orientation"), orientation.toJson()}};
}

nimbra::json::Decoded<CameraGroupEntry> CameraGroupEntry::fromJson(const QJsonObject& object)
{
    CameraGroupEntry entry;
    std::int64_t tileScale = 1;
    std::optional<CameraOrientation> orientation;
    nimbra::json::FieldReader reader(object);
    reader.defaulted(u"id", entry.id);
    reader.required(u"cameraID", entry.cameraID);
    reader.defaulted(u"tileScale", tileScale);
    reader.defaulted(u"audioPlaybackEnabled", entry.audioPlaybackEnabled);
    reader.optional(u"orientation", orientation);
    entry.tileScale = CameraGroupRecord::clampedScale(tileScale);
    entry.orientation = orientation.value_or(CameraOrientation::identity());
    return reader.finish(entry);
}

} // namespace orlentis
