#include "Models/CameraRecord.h"

#include "NimbraCore/JsonFieldReader.h"
#include "Models/LibraryNameOrder.h"

#include "CameraSupport/AppLog.h"
#include "CameraSupport/StreamAddressLog.h"
#include "CameraSupport/TypedName.h"

namespace orlentis {

namespace {

// Reading a typed address as a URL escapes what may not stand in one (a blank becomes %20, a
// stray "%" becomes %25) instead of refusing it.
QString withInvalidCharactersEscaped(const QString& text)
{
    static const QByteArray allowed = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=");
    const QByteArray utf8 = text.toUtf8();
    // Not the <cctype> functions: they follow the C locale.
    const auto isAsciiAlphanumeric = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const auto isHex = [&](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    QByteArray result;
    result.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        const auto byte = static_cast<unsigned char>(c);
        const bool escapeStart = c == '%' && i + 2 < utf8.size() && isHex(utf8.at(i + 1)) && isHex(utf8.at(i + 2));
        if (isAsciiAlphanumeric(c) || allowed.contains(c) || escapeStart) {
            result.append(c);
        } else {
            static const char digits[] = "0123456789ABCDEF";
            result.append('%').append(digits[byte >> 4]).append(digits[byte & 0xF]);
        }
    }
    return QString::fromLatin1(result);
}

} // namespace

CameraRecord CameraRecord::make(CameraRecord record)
{
    if (record.deviceIdentity && record.deviceIdentity->isEmpty())
        record.deviceIdentity.reset();
    return record;
}

QString CameraRecord::displayEndpoint() const
{
    // The names below came from a camera system or a driver: shown without control characters.
    if (kind == CameraConnectionKind::uniFiProtect && uniFiProtect) {
        if (uniFiProtect->channelName)
            return TypedName::display(uniFiProtect->cameraName + QStringLiteral(" - ") + *uniFiProtect->channelName);
        return TypedName::display(uniFiProtect->cameraName);
    }
    if (kind == CameraConnectionKind::rhombus && rhombus)
        return TypedName::display(rhombus->cameraName) + QStringLiteral(" - ") + title(rhombus->quality);
    if (kind == CameraConnectionKind::attached && attachedCamera)
        return TypedName::display(attachedCamera->displayName());
    if (endpoint.isEmpty())
        return endpoint;
    // Pickers and lists show where the camera is; whose account opens it is no one's business there.
    return AppLog::addressWithoutUser(withInvalidCharactersEscaped(endpoint));
}

QString CameraRecord::redactedEndpoint() const
{
    const bool rendersURL = !((kind == CameraConnectionKind::uniFiProtect && uniFiProtect)
                              || (kind == CameraConnectionKind::rhombus && rhombus)
                              || (kind == CameraConnectionKind::attached && attachedCamera));
    if (!rendersURL)
        return displayEndpoint();
    if (endpoint.isEmpty())
        return endpoint;
    // A stream address's path may be the key to the camera; a device service address's is not.
    if (kind == CameraConnectionKind::rtsp)
        return StreamAddressLog::text(withInvalidCharactersEscaped(endpoint));
    return AppLog::redactedURL(withInvalidCharactersEscaped(endpoint));
}

bool CameraRecord::hasSamePlaybackConnection(const CameraRecord& other) const
{
    // A Protect stream's alias and address are the console's to change (a restart hands out new
    // ones); the record follows them after playback resolved them, so they are not a new connection.
    const auto consoleNamed = [](std::optional<UniFiProtectCameraReference> reference) {
        if (reference) {
            reference->rtspAlias.reset();
            reference->streamURL.reset();
        }
        return reference;
    };
    return id == other.id && kind == other.kind && endpoint == other.endpoint && username == other.username
           && password == other.password && profileToken == other.profileToken && transport == other.transport
           && useSRTP == other.useSRTP && consoleNamed(uniFiProtect) == consoleNamed(other.uniFiProtect)
           && rhombus == other.rhombus && attachedCamera == other.attachedCamera;
}

bool CameraRecord::alphabeticalOrder(const CameraRecord& a, const CameraRecord& b)
{
    return libraryNamePrecedes(a.name, a.id, b.name, b.id);
}

QJsonObject CameraRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("endpoint"), endpoint},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("transport"), rawValue(transport)},
                       {QStringLiteral("useSRTP"), useSRTP},
                       {QStringLiteral("orientation"), orientation.toJson()},
                       {QStringLiteral("ptzSpeeds"), ptzSpeeds.toJson()},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    nimbra::json::putOptional(object, QStringLiteral("profileToken"), profileToken);
    if (deviceIdentity)
        object.insert(QStringLiteral("deviceIdentity"), deviceIdentity->toJson());
    if (uniFiProtect)
        object.insert(QStringLiteral("uniFiProtect"), uniFiProtect->toJson());
    if (rhombus)
        object.insert(QStringLiteral("rhombus"), rhombus->toJson());
    if (attachedCamera)
        object.insert(QStringLiteral("attachedCamera"), attachedCamera->toJson());
    return object;
}

nimbra::json::Decoded<CameraRecord> CameraRecord::fromJson(const QJsonObject& object)
{
    CameraRecord record;
    std::optional<CameraOrientation> orientation;
    std::optional<PTZSpeeds> ptzSpeeds;
    std::optional<nimbra::Date> createdAt;
    std::optional<nimbra::Date> updatedAt;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", record.id);
    reader.required(u"name", record.name);
    reader.required(u"kind", record.kind, cameraConnectionKindFromRawValue);
    reader.required(u"endpoint", record.endpoint);
    reader.defaulted(u"username", record.username);
    reader.defaulted(u"password", record.password);
    reader.optional(u"profileToken", record.profileToken);
    reader.optional(u"deviceIdentity", record.deviceIdentity);
    reader.optional(u"uniFiProtect", record.uniFiProtect);
    reader.optional(u"rhombus", record.rhombus);
    reader.optional(u"attachedCamera", record.attachedCamera);
    reader.defaulted(u"transport", record.transport, cameraTransportModeFromRawValue);
    reader.defaulted(u"useSRTP", record.useSRTP);
    reader.optional(u"orientation", orientation);
    reader.optional(u"ptzSpeeds", ptzSpeeds);
    reader.optional(u"createdAt", createdAt);
    reader.optional(u"updatedAt", updatedAt);
    record.orientation = orientation.value_or(CameraOrientation::identity());
    record.ptzSpeeds = ptzSpeeds.value_or(PTZSpeeds::defaultSpeeds());
    record.createdAt = createdAt.value_or(nimbra::Date::now());
    record.updatedAt = updatedAt.value_or(record.createdAt);
    return reader.finish(record);
}

} // namespace orlentis
