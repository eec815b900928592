#include "OrlentisPlayback/ManagedPlaybackControl.h"

#include "NimbraCore/ProcessWide.h"

namespace orlentis {

ManagedPlaybackControl& ManagedPlaybackControl::shared()
{
    static auto* control = new nimbra::ProcessWide<ManagedPlaybackControl>(
        [] { return nimbra::neverDeleted(new ManagedPlaybackControl); });
    return **control;
}

} // namespace orlentis
