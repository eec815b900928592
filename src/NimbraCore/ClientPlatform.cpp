#include "NimbraCore/ClientPlatform.h"

#include <array>
#include <utility>

namespace nimbra {

namespace {
constexpr std::array<std::pair<ClientPlatform, const char16_t*>, 5> kPlatformRawValues{{
    {ClientPlatform::macos, u"macos"},
    {ClientPlatform::ios, u"ios"},
    {ClientPlatform::tvos, u"tvos"},
    {ClientPlatform::visionos, u"visionos"},
    {ClientPlatform::linux, u"linux"},
}};
} // namespace

QString rawValue(ClientPlatform platform)
{
    for (const auto& [value, text] : kPlatformRawValues) {
        if (value == platform)
            return QString::fromUtf16(text);
    }
    return {};
}

std::optional<ClientPlatform> clientPlatformFromRawValue(QStringView text)
{
    for (const auto& [value, raw] : kPlatformRawValues) {
        if (text == QStringView(raw))
            return value;
    }
    return std::nullopt;
}

QJsonValue clientPlatformToJson(ClientPlatform platform) { return rawValue(platform); }

json::Decoded<ClientPlatform> clientPlatformFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::unexpected(json::wrongType(u""));
    if (const auto platform = clientPlatformFromRawValue(value.toString()))
        return *platform;
    return std::unexpected(json::invalidValue(u""));
}

} // namespace nimbra
