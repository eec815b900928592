#include "SpaceMembership/SpaceSettings.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;

ExactJsonValue SpaceSettings::toJson() const
{
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("remoteAccessEnabled"), ExactJsonValue::boolean(remoteAccessEnabled));
    return json;
}

nimbra::json::Decoded<SpaceSettings> SpaceSettings::fromJson(const ExactJsonValue& json)
{
    const auto enabled = nimbra::json::exact::optionalBool(json, u"remoteAccessEnabled");
    if (!enabled)
        return std::unexpected(enabled.error());
    return SpaceSettings{enabled->value_or(false)};
}

} // namespace orlentis
