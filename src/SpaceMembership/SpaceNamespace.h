#pragma once

#include "Models/SpaceID.h"

#include <QString>

namespace orlentis::SpaceNamespace {

inline constexpr QStringView prefix = u"ol-";

// The user name under which the Space's devices enrol with the coordination server: "ol-" and
// the first 32 hexadecimal digits of the SHA-256 of the identifier's text, 35 characters.
QString headscaleUserName(const SpaceID& spaceID);

} // namespace orlentis::SpaceNamespace
