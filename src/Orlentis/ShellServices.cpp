#include "Orlentis/ShellServices.h"

namespace orlentis {

ShellServices ShellServices::standard()
{
    // Each later subsystem installs its service here as it lands.
    return ShellServices{};
}

} // namespace orlentis
