#include "PeerProtocol/CameraPeerProtocolVersion.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

QString CameraPeerProtocolVersion::description() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

ExactJsonValue CameraPeerProtocolVersion::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("major"), ExactJsonValue::integer(major));
    json.insert(QStringLiteral("minor"), ExactJsonValue::integer(minor));
    json.insert(QStringLiteral("patch"), ExactJsonValue::integer(patch));
    return json;
}

CameraPeerDecoded<CameraPeerProtocolVersion> CameraPeerProtocolVersion::fromJson(const ExactJsonValue& json)
{
    CameraPeerProtocolVersion version;
    for (const auto& [key, component] : {std::pair{u"major", &CameraPeerProtocolVersion::major},
                                         std::pair{u"minor", &CameraPeerProtocolVersion::minor},
                                         std::pair{u"patch", &CameraPeerProtocolVersion::patch}}) {
        const auto value = exact::requiredInt64(json, key);
        if (!value)
            return std::unexpected(value.error());
        version.*component = *value;
    }
    if (version.major < 0 || version.minor < 0 || version.patch < 0)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed,
                                                 QStringLiteral("Protocol version components must be non-negative"),
                                                 QStringLiteral("protocolVersion"),
                                                 std::nullopt,
                                                 {{QStringLiteral("major"), QString::number(version.major)},
                                                  {QStringLiteral("minor"), QString::number(version.minor)},
                                                  {QStringLiteral("patch"), QString::number(version.patch)}}});
    return version;
}

std::optional<CameraPeerProtocolVersion> CameraPeerProtocolVersionRange::bestCompatibleVersion(const CameraPeerProtocolVersionRange& other) const
{
    const auto lower = std::max(minimum, other.minimum);
    const auto upper = std::min(maximum, other.maximum);
    if (upper < lower || lower.major != upper.major)
        return std::nullopt;
    return upper;
}

CameraPeerChecked CameraPeerProtocolVersionRange::validate(const CameraPeerProtocolVersion& version, const QString& field) const
{
    if (contains(version))
        return {};
    return std::unexpected(CameraPeerFailure{
        CameraPeerErrorCode::unsupportedProtocolVersion,
        QStringLiteral("Unsupported protocol version %1; supported range is %2-%3")
            .arg(version.description(), minimum.description(), maximum.description()),
        field,
        std::nullopt,
        {{QStringLiteral("version"), version.description()},
         {QStringLiteral("minimum"), minimum.description()},
         {QStringLiteral("maximum"), maximum.description()}}});
}

ExactJsonValue CameraPeerProtocolVersionRange::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("minimum"), minimum.toJson());
    json.insert(QStringLiteral("maximum"), maximum.toJson());
    return json;
}

CameraPeerDecoded<CameraPeerProtocolVersionRange> CameraPeerProtocolVersionRange::fromJson(const ExactJsonValue& json)
{
    auto minimum = cameraPeerNested<CameraPeerProtocolVersion>(json, u"minimum");
    if (!minimum)
        return std::unexpected(minimum.error());
    auto maximum = cameraPeerNested<CameraPeerProtocolVersion>(json, u"maximum");
    if (!maximum)
        return std::unexpected(maximum.error());
    if (*maximum < *minimum)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::validationFailed,
                                                 QStringLiteral("Minimum protocol version cannot exceed maximum"),
                                                 QStringLiteral("supportedVersions"),
                                                 std::nullopt,
                                                 {{QStringLiteral("minimum"), minimum->description()},
                                                  {QStringLiteral("maximum"), maximum->description()}}});
    return CameraPeerProtocolVersionRange{*minimum, *maximum};
}

CameraPeerProtocolDescriptor CameraPeerProtocolDescriptor::current()
{
    return {wireName, CameraPeerProtocolVersion::current(), CameraPeerProtocolVersionRange::current()};
}

std::expected<CameraPeerProtocolVersion, CameraPeerFailure>
CameraPeerProtocolDescriptor::validateCompatibility(const CameraPeerProtocolDescriptor& local) const
{
    if (name != local.name)
        return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::protocolNameMismatch,
                                                 QStringLiteral("Protocol name %1 does not match %2").arg(name, local.name),
                                                 QStringLiteral("protocol.name"),
                                                 std::nullopt,
                                                 {{QStringLiteral("remote"), name}, {QStringLiteral("local"), local.name}}});
    if (!supportedVersions.contains(version))
        return std::unexpected(CameraPeerFailure{
            CameraPeerErrorCode::unsupportedProtocolVersion,
            QStringLiteral("Advertised protocol version %1 is outside the advertised supported range").arg(version.description()),
            QStringLiteral("protocol.version"),
            std::nullopt,
            {{QStringLiteral("version"), version.description()},
             {QStringLiteral("minimum"), supportedVersions.minimum.description()},
             {QStringLiteral("maximum"), supportedVersions.maximum.description()}}});
    const auto best = local.supportedVersions.bestCompatibleVersion(supportedVersions);
    if (!best)
        return std::unexpected(CameraPeerFailure{
            CameraPeerErrorCode::unsupportedProtocolVersion,
            QStringLiteral("No compatible protocol version between local range %1-%2 and remote range %3-%4")
                .arg(local.supportedVersions.minimum.description(), local.supportedVersions.maximum.description(),
                     supportedVersions.minimum.description(), supportedVersions.maximum.description()),
            QStringLiteral("protocol.supportedVersions"),
            std::nullopt,
            {{QStringLiteral("localMinimum"), local.supportedVersions.minimum.description()},
             {QStringLiteral("localMaximum"), local.supportedVersions.maximum.description()},
             {QStringLiteral("remoteMinimum"), supportedVersions.minimum.description()},
             {QStringLiteral("remoteMaximum"), supportedVersions.maximum.description()}}});
    return *best;
}

ExactJsonValue CameraPeerProtocolDescriptor::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("name"), ExactJsonValue::string(name));
    json.insert(QStringLiteral("version"), version.toJson());
    json.insert(QStringLiteral("supportedVersions"), supportedVersions.toJson());
    return json;
}

CameraPeerDecoded<CameraPeerProtocolDescriptor> CameraPeerProtocolDescriptor::fromJson(const ExactJsonValue& json)
{
    const auto name = exact::requiredString(json, u"name");
    if (!name)
        return std::unexpected(name.error());
    auto version = cameraPeerNested<CameraPeerProtocolVersion>(json, u"version");
    if (!version)
        return std::unexpected(version.error());
    auto range = cameraPeerNested<CameraPeerProtocolVersionRange>(json, u"supportedVersions");
    if (!range)
        return std::unexpected(range.error());
    return CameraPeerProtocolDescriptor{*name, *version, *range};
}

} // namespace orlentis
