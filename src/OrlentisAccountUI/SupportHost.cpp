#include "OrlentisAccountUI/SupportHost.h"

namespace orlentis {

bool SupportHost::isSignedIn() const
{
    const auto stored = account ? account() : std::nullopt;
    return stored && !stored->token.isEmpty();
}

bool SupportHost::sessionExpired() const
{
    const auto stored = account ? account() : std::nullopt;
    return stored && stored->token.isEmpty();
}

} // namespace orlentis
