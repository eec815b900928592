#include "PeerProtocol/CameraPeerDescriptor.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

using CameraPeerJson::textOf;
using CameraPeerJson::valueOf;

constexpr std::array<std::pair<CameraPeerRole, const char16_t*>, 5> kRoles = {{
    {CameraPeerRole::controller, u"controller"},
    {CameraPeerRole::viewer, u"viewer"},
    {CameraPeerRole::cameraSource, u"cameraSource"},
    {CameraPeerRole::relay, u"relay"},
    {CameraPeerRole::recorder, u"recorder"},
}};

constexpr std::array<std::pair<CameraPeerPlatform, const char16_t*>, 6> kPlatforms = {{
    {CameraPeerPlatform::iOS, u"iOS"},
    {CameraPeerPlatform::macOS, u"macOS"},
    {CameraPeerPlatform::tvOS, u"tvOS"},
    {CameraPeerPlatform::visionOS, u"visionOS"},
    {CameraPeerPlatform::server, u"server"},
    {CameraPeerPlatform::unknown, u"unknown"},
}};

constexpr std::array<std::pair<CameraPeerCapability, const char16_t*>, 10> kCapabilities = {{
    {CameraPeerCapability::handshake, u"handshake"},
    {CameraPeerCapability::authentication, u"authentication"},
    {CameraPeerCapability::configSync, u"configSync"},
    {CameraPeerCapability::presence, u"presence"},
    {CameraPeerCapability::mediaRequest, u"mediaRequest"},
    {CameraPeerCapability::mediaControl, u"mediaControl"},
    {CameraPeerCapability::mediaStatus, u"mediaStatus"},
    {CameraPeerCapability::mediaFrameMetadata, u"mediaFrameMetadata"},
    {CameraPeerCapability::jsonSerialization, u"jsonSerialization"},
    {CameraPeerCapability::protobufSerialization, u"protobufSerialization"},
}};

} // namespace

QString cameraPeerRoleText(CameraPeerRole role) { return textOf(kRoles, role); }
std::optional<CameraPeerRole> cameraPeerRoleFromText(QStringView text) { return valueOf(kRoles, text); }
QString cameraPeerPlatformText(CameraPeerPlatform platform) { return textOf(kPlatforms, platform); }
std::optional<CameraPeerPlatform> cameraPeerPlatformFromText(QStringView text) { return valueOf(kPlatforms, text); }
QString cameraPeerCapabilityText(CameraPeerCapability capability) { return textOf(kCapabilities, capability); }
std::optional<CameraPeerCapability> cameraPeerCapabilityFromText(QStringView text) { return valueOf(kCapabilities, text); }

ExactJsonValue CameraPeerDescriptor::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), ExactJsonValue::string(id));
    json.insert(QStringLiteral("displayName"), ExactJsonValue::string(displayName));
    json.insert(QStringLiteral("role"), ExactJsonValue::string(cameraPeerRoleText(role)));
    json.insert(QStringLiteral("platform"), ExactJsonValue::string(cameraPeerPlatformText(platform)));
    if (appVersion)
        json.insert(QStringLiteral("appVersion"), ExactJsonValue::string(*appVersion));
    if (buildNumber)
        json.insert(QStringLiteral("buildNumber"), ExactJsonValue::string(*buildNumber));
    ExactJsonValue list = ExactJsonValue::array();
    for (const CameraPeerCapability capability : capabilities)
        list.append(ExactJsonValue::string(cameraPeerCapabilityText(capability)));
    json.insert(QStringLiteral("capabilities"), std::move(list));
    return json;
}

CameraPeerDecoded<CameraPeerDescriptor> CameraPeerDescriptor::fromJson(const ExactJsonValue& json)
{
    CameraPeerDescriptor descriptor;
    const auto id = exact::requiredString(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    descriptor.id = *id;
    const auto name = exact::requiredString(json, u"displayName");
    if (!name)
        return std::unexpected(name.error());
    descriptor.displayName = *name;
    const auto role = CameraPeerJson::requiredEnum<CameraPeerRole>(json, u"role", cameraPeerRoleFromText);
    if (!role)
        return std::unexpected(role.error());
    descriptor.role = *role;
    const auto platform = CameraPeerJson::requiredEnum<CameraPeerPlatform>(json, u"platform", cameraPeerPlatformFromText);
    if (!platform)
        return std::unexpected(platform.error());
    descriptor.platform = *platform;
    const auto appVersion = exact::optionalString(json, u"appVersion");
    if (!appVersion)
        return std::unexpected(appVersion.error());
    descriptor.appVersion = *appVersion;
    const auto build = exact::optionalString(json, u"buildNumber");
    if (!build)
        return std::unexpected(build.error());
    descriptor.buildNumber = *build;
    const auto list = exact::requiredArray(json, u"capabilities");
    if (!list)
        return std::unexpected(list.error());
    for (const ExactJsonValue& text : (*list)->elements()) {
        const auto capability = text.kind() == ExactJsonValue::Kind::string ? cameraPeerCapabilityFromText(text.stringValue()) : std::nullopt;
        if (!capability)
            return std::unexpected(nimbra::json::invalidValue(u"capabilities"));
        descriptor.capabilities.push_back(*capability);
    }
    return descriptor;
}

} // namespace orlentis
