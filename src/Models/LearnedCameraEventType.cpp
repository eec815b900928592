#include "Models/LearnedCameraEventType.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/UuidText.h"

#include <QJsonArray>

namespace orlentis {

QString LearnedCameraEventType::id() const
{
    return nimbra::uuidText(cameraID) + u':' + descriptor.id;
}

std::expected<QJsonObject, nimbra::json::DecodeError> LearnedCameraEventType::toJson() const
{
    QJsonArray sampleArray;
    for (size_t i = 0; i < samples.size(); ++i) {
        auto sample = samples[i].toJson();
        if (!sample)
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(sample.error(), qsizetype(i)), u"samples"));
        sampleArray.append(*sample);
    }
    QJsonObject object{{QStringLiteral("cameraID"), nimbra::json::uuidValue(cameraID)},
                       {QStringLiteral("descriptor"), descriptor.toJson()},
                       {QStringLiteral("samples"), sampleArray},
                       {QStringLiteral("count"), qint64(count)},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    nimbra::json::putOptionalDate(object, QStringLiteral("lastSeen"), lastSeen);
    return object;
}

nimbra::json::Decoded<LearnedCameraEventType> LearnedCameraEventType::fromJson(const QJsonObject& object)
{
    LearnedCameraEventType learned;
    nimbra::json::FieldReader reader(object);
    reader.required(u"cameraID", learned.cameraID);
    learned.descriptor = reader.requiredRecord<EventTypeDescriptor>(u"descriptor");
    QJsonArray sampleArray;
    reader.required(u"samples", sampleArray);
    for (qsizetype i = 0; reader.ok() && i < sampleArray.size(); ++i) {
        if (!sampleArray.at(i).isObject()) {
            reader.fail(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), i), u"samples"));
            break;
        }
        auto sample = CameraEvent::fromJson(sampleArray.at(i).toObject());
        if (!sample)
            reader.fail(nimbra::json::nested(nimbra::json::nested(sample.error(), i), u"samples"));
        else
            learned.samples.push_back(std::move(*sample));
    }
    reader.required(u"count", learned.count);
    reader.optional(u"lastSeen", learned.lastSeen);
    reader.required(u"createdAt", learned.createdAt);
    reader.required(u"updatedAt", learned.updatedAt);
    return reader.finish(std::move(learned));
}

} // namespace orlentis
