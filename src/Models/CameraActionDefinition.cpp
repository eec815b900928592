#include "Models/CameraActionDefinition.h"

#include "NimbraCore/JsonFieldReader.h"

#include <QHashFunctions>

#include <cmath>

namespace orlentis {

namespace {

constexpr std::array kKindTexts{u"snapshot", u"recording", u"url", u"speech"};
constexpr std::array kDestinationTexts{u"local", u"photos"};

template <typename Enum, size_t N>
std::optional<Enum> fromTexts(const std::array<const char16_t*, N>& texts, QStringView text)
{
    for (size_t i = 0; i < N; ++i)
        if (text == QStringView(texts[i]))
            return Enum(i);
    return std::nullopt;
}

} // namespace

QString rawValue(CameraActionKind kind)
{
    return QString::fromUtf16(kKindTexts[size_t(kind)]);
}

std::optional<CameraActionKind> cameraActionKindFromRawValue(QStringView text)
{
    return fromTexts<CameraActionKind>(kKindTexts, text);
}

QString title(CameraActionKind kind)
{
    switch (kind) {
    case CameraActionKind::snapshot:
        return QStringLiteral("Save snapshot");
    case CameraActionKind::recording:
        return QStringLiteral("Save recording");
    case CameraActionKind::url:
        return QStringLiteral("Call URL");
    case CameraActionKind::speech:
        return QStringLiteral("Speak text");
    }
    return {};
}

QString rawValue(CameraActionDestination destination)
{
    return QString::fromUtf16(kDestinationTexts[size_t(destination)]);
}

std::optional<CameraActionDestination> cameraActionDestinationFromRawValue(QStringView text)
{
    return fromTexts<CameraActionDestination>(kDestinationTexts, text);
}

CameraActionDefinition::CameraActionDefinition(QUuid id, QString name, CameraActionKind kind, nimbra::Date now)
    : id(id)
    , name(std::move(name))
    , kind(kind)
    , createdAt(now)
    , updatedAt(now)
{
}

std::expected<QJsonObject, nimbra::json::DecodeError> CameraActionDefinition::toJson() const
{
    if (!std::isfinite(speechVolume))
        return std::unexpected(nimbra::json::invalidValue(u"speechVolume"));
    QJsonObject headers;
    for (const auto& [header, value] : requestHeaders)
        headers.insert(header, value);
    return QJsonObject{
        {QStringLiteral("id"), nimbra::json::uuidValue(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), rawValue(kind)},
        {QStringLiteral("repeatTimeoutSeconds"), qint64(repeatTimeoutSeconds)},
        {QStringLiteral("recordingDurationSeconds"), qint64(recordingDurationSeconds)},
        {QStringLiteral("includeAudio"), includeAudio},
        {QStringLiteral("destination"), rawValue(destination)},
        {QStringLiteral("speechText"), speechText},
        {QStringLiteral("voiceIdentifier"), voiceIdentifier},
        {QStringLiteral("speechVolume"), speechVolume},
        {QStringLiteral("requestURL"), requestURL},
        {QStringLiteral("requestMethod"), requestMethod},
        {QStringLiteral("requestHeaders"), headers},
        {QStringLiteral("requestBodyTemplate"), requestBodyTemplate},
        {QStringLiteral("requestTimeoutSeconds"), qint64(requestTimeoutSeconds)},
        {QStringLiteral("requestRetryCount"), qint64(requestRetryCount)},
        {QStringLiteral("revision"), qint64(revision)},
        {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
        {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)},
    };
}

nimbra::json::Decoded<CameraActionDefinition> CameraActionDefinition::fromJson(const QJsonObject& object,
                                                                               nimbra::Date decodedAt)
{
    CameraActionDefinition action;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", action.id);
    reader.required(u"kind", action.kind, cameraActionKindFromRawValue);
    reader.defaulted(u"name", action.name);
    reader.defaulted(u"repeatTimeoutSeconds", action.repeatTimeoutSeconds);
    reader.defaulted(u"recordingDurationSeconds", action.recordingDurationSeconds);
    reader.defaulted(u"includeAudio", action.includeAudio);
    reader.defaulted(u"destination", action.destination, cameraActionDestinationFromRawValue);
    reader.defaulted(u"speechText", action.speechText);
    reader.defaulted(u"voiceIdentifier", action.voiceIdentifier);
    reader.defaulted(u"speechVolume", action.speechVolume);
    reader.defaulted(u"requestURL", action.requestURL);
    reader.defaulted(u"requestMethod", action.requestMethod);
    std::optional<QJsonObject> headers;
    reader.optional(u"requestHeaders", headers);
    if (headers) {
        for (auto it = headers->constBegin(); it != headers->constEnd(); ++it) {
            if (!it.value().isString()) {
                reader.fail(nimbra::json::nested(nimbra::json::wrongType(it.key()), u"requestHeaders"));
                break;
            }
            action.requestHeaders.emplace(it.key(), it.value().toString());
        }
    }
    reader.defaulted(u"requestBodyTemplate", action.requestBodyTemplate);
    reader.defaulted(u"requestTimeoutSeconds", action.requestTimeoutSeconds);
    reader.defaulted(u"requestRetryCount", action.requestRetryCount);
    reader.defaulted(u"revision", action.revision);
    action.createdAt = decodedAt;
    reader.defaulted(u"createdAt", action.createdAt);
    action.updatedAt = action.createdAt;
    reader.defaulted(u"updatedAt", action.updatedAt);
    return reader.finish(std::move(action));
}

size_t qHash(const CameraActionDefinition& action, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, action.id);
    seed = combine(seed, action.name);
    seed = combine(seed, int(action.kind));
    seed = combine(seed, qint64(action.repeatTimeoutSeconds));
    seed = combine(seed, qint64(action.recordingDurationSeconds));
    seed = combine(seed, action.includeAudio);
    seed = combine(seed, int(action.destination));
    seed = combine(seed, action.speechText);
    seed = combine(seed, action.voiceIdentifier);
    // Equal volumes hash alike: both zeros are one value.
    seed = combine(seed, action.speechVolume == 0 ? 0.0 : action.speechVolume);
    seed = combine(seed, action.requestURL);
    seed = combine(seed, action.requestMethod);
    for (const auto& [header, value] : action.requestHeaders) {
        seed = combine(seed, header);
        seed = combine(seed, value);
    }
    seed = combine(seed, action.requestBodyTemplate);
    seed = combine(seed, qint64(action.requestTimeoutSeconds));
    seed = combine(seed, qint64(action.requestRetryCount));
    seed = combine(seed, qint64(action.revision));
    seed = combine(seed, action.createdAt.secondsSinceReferenceDate());
    seed = combine(seed, action.updatedAt.secondsSinceReferenceDate());
    return seed;
}

} // namespace orlentis
