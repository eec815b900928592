#include "CameraProtect/UniFiProtectBootstrap.h"

#include "CameraProtect/UniFiProtectJsonFields.h"

#include <QJsonArray>

namespace orlentis {

namespace json = nimbra::json;
using namespace protect_json;

namespace {

json::Decoded<UniFiProtectNVRConfig::Ports> portsFromJson(const QJsonObject& object)
{
    UniFiProtectNVRConfig::Ports ports;
    PROTECT_READ(ports.rtsp, optionalInt, "rtsp");
    PROTECT_READ(ports.rtsps, optionalInt, "rtsps");
    PROTECT_READ(ports.https, optionalInt, "https");
    return ports;
}

} // namespace

UniFiProtectSystemIdentity UniFiProtectNVRConfig::identity() const
{
    return UniFiProtectSystemIdentity::make(hardwareId, mac, id, hostShortname);
}

QJsonObject UniFiProtectNVRConfig::toJson() const
{
    QJsonObject object;
    putString(object, QStringLiteral("id"), id);
    putString(object, QStringLiteral("hardwareId"), hardwareId);
    putString(object, QStringLiteral("host"), host);
    putString(object, QStringLiteral("hostShortname"), hostShortname);
    if (hosts)
        object.insert(QStringLiteral("hosts"), QJsonArray::fromStringList(*hosts));
    putString(object, QStringLiteral("mac"), mac);
    putString(object, QStringLiteral("name"), name);
    QJsonObject portsObject;
    putInt(portsObject, QStringLiteral("rtsp"), ports.rtsp);
    putInt(portsObject, QStringLiteral("rtsps"), ports.rtsps);
    putInt(portsObject, QStringLiteral("https"), ports.https);
    object.insert(QStringLiteral("ports"), portsObject);
    putString(object, QStringLiteral("type"), type);
    putString(object, QStringLiteral("version"), version);
    putString(object, QStringLiteral("firmwareVersion"), firmwareVersion);
    return object;
}

json::Decoded<UniFiProtectNVRConfig> UniFiProtectNVRConfig::fromJson(const QJsonObject& object)
{
    UniFiProtectNVRConfig nvr;
    PROTECT_READ(nvr.id, optionalString, "id");
    PROTECT_READ(nvr.hardwareId, optionalString, "hardwareId");
    PROTECT_READ(nvr.host, optionalString, "host");
    PROTECT_READ(nvr.hostShortname, optionalString, "hostShortname");
    std::optional<QJsonArray> hosts;
    PROTECT_READ(hosts, optionalArray, "hosts");
    if (hosts) {
        QStringList list;
        for (const auto& element : *hosts) {
            if (!element.isString())
                return std::unexpected(json::wrongType(u"hosts"));
            list.append(element.toString());
        }
        nvr.hosts = list;
    }
    PROTECT_READ(nvr.mac, optionalString, "mac");
    PROTECT_READ(nvr.name, optionalString, "name");
    std::optional<QJsonObject> ports;
    PROTECT_READ(ports, optionalObject, "ports");
    if (ports) {
        auto decoded = portsFromJson(*ports);
        if (!decoded)
            return std::unexpected(json::nested(decoded.error(), u"ports"));
        nvr.ports = *decoded;
    }
    PROTECT_READ(nvr.type, optionalString, "type");
    PROTECT_READ(nvr.version, optionalString, "version");
    PROTECT_READ(nvr.firmwareVersion, optionalString, "firmwareVersion");
    return nvr;
}

QJsonObject UniFiProtectBootstrap::toJson() const
{
    QJsonObject object;
    putString(object, QStringLiteral("lastUpdateId"), lastUpdateId);
    object.insert(QStringLiteral("nvr"), nvr.toJson());
    QJsonArray list;
    for (const auto& camera : cameras)
        list.append(camera.toJson());
    object.insert(QStringLiteral("cameras"), list);
    return object;
}

json::Decoded<UniFiProtectBootstrap> UniFiProtectBootstrap::fromJson(const QJsonObject& object)
{
    UniFiProtectBootstrap bootstrap;
    PROTECT_READ(bootstrap.lastUpdateId, optionalString, "lastUpdateId");
    std::optional<QJsonObject> nvr;
    PROTECT_READ(nvr, optionalObject, "nvr");
    if (nvr) {
        auto decoded = UniFiProtectNVRConfig::fromJson(*nvr);
        if (!decoded)
            return std::unexpected(json::nested(decoded.error(), u"nvr"));
        bootstrap.nvr = *decoded;
    }
    std::optional<QJsonArray> cameras;
    PROTECT_READ(cameras, optionalArray, "cameras");
    if (cameras)
        bootstrap.cameras = *UniFiProtectCameraConfig::listFromJson(*cameras);
    return bootstrap;
}

json::Decoded<UniFiProtectBootstrap> UniFiProtectBootstrap::decode(QByteArrayView body)
{
    auto object = json::parseObject(body);
    if (!object)
        return std::unexpected(object.error());
    return fromJson(*object);
}

} // namespace orlentis
