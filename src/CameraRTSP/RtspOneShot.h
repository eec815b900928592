#pragma once

#include "LiveStreaming/OneShot.h"

namespace orlentis {

template <typename T>
using RtspOneShot = OneShot<T>;

} // namespace orlentis
