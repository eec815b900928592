#include "OrlentisPlayback/ManagedPlaybackControl.h"

namespace orlentis {

ManagedPlaybackControl& ManagedPlaybackControl::shared()
{
    static ManagedPlaybackControl* control = new ManagedPlaybackControl;
    return *control;
}

} // namespace orlentis
