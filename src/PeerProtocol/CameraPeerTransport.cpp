#include "PeerProtocol/CameraPeerTransport.h"

#include "PeerProtocol/CameraPeerProtocolVersion.h"

#include <array>

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

namespace {

constexpr std::array<std::pair<CameraPeerTransportKind, const char16_t*>, 4> kKinds = {{
    {CameraPeerTransportKind::localLoopback, u"localLoopback"},
    {CameraPeerTransportKind::webSocket, u"webSocket"},
    {CameraPeerTransportKind::webRTCDataChannel, u"webRTCDataChannel"},
    {CameraPeerTransportKind::custom, u"custom"},
}};

nimbra::json::Decoded<std::optional<nimbra::UrlComponents>> optionalURL(const ExactJsonValue& json, QStringView key)
{
    const auto text = exact::optionalString(json, key);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return std::optional<nimbra::UrlComponents>();
    auto url = nimbra::UrlComponents::parse(**text);
    if (!url)
        return std::unexpected(nimbra::json::invalidValue(key));
    return url;
}

} // namespace

QString cameraPeerTransportKindText(CameraPeerTransportKind kind)
{
    return CameraPeerJson::textOf(kKinds, kind);
}

std::optional<CameraPeerTransportKind> cameraPeerTransportKindFromText(QStringView text)
{
    return CameraPeerJson::valueOf<CameraPeerTransportKind>(kKinds, text);
}

CameraPeerEncoded CameraPeerTransportConfiguration::toJson() const
{
    CameraPeerJson::FieldWriter json;
    json.put(QStringLiteral("id"), ExactJsonValue::string(id));
    json.put(QStringLiteral("kind"), ExactJsonValue::string(cameraPeerTransportKindText(kind)));
    if (endpoint)
        json.put(QStringLiteral("endpoint"), ExactJsonValue::string(endpoint->toString()));
    json.put(QStringLiteral("limits"), limits.toJson());
    json.put(QStringLiteral("serializerContentType"), ExactJsonValue::string(serializerContentType));
    return std::move(json).result();
}

CameraPeerDecoded<CameraPeerTransportConfiguration> CameraPeerTransportConfiguration::fromJson(const ExactJsonValue& json)
{
    CameraPeerTransportConfiguration configuration;
    CameraPeerJson::FieldReader read;
    if (!read.take(exact::requiredString(json, u"id"), configuration.id)
        || !read.take(CameraPeerJson::requiredEnum<CameraPeerTransportKind>(json, u"kind", cameraPeerTransportKindFromText), configuration.kind)
        || !read.take(optionalURL(json, u"endpoint"), configuration.endpoint)
        || !read.take(cameraPeerNested<CameraPeerMessageSizeLimits>(json, u"limits"), configuration.limits)
        || !read.take(exact::requiredString(json, u"serializerContentType"), configuration.serializerContentType))
        return read.failure();
    return configuration;
}

} // namespace orlentis
