#include "NimbraCore/DistributionChannel.h"

namespace nimbra {

bool DistributionChannel::usesWebSignIn() const
{
    // "mac-direct" is what the application's own account client calls its direct builds.
    return rawValue == u"direct" || rawValue == u"mac-direct";
}

json::Decoded<DistributionChannel> DistributionChannel::fromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::unexpected(json::wrongType(u""));
    return DistributionChannel{value.toString()};
}

} // namespace nimbra
