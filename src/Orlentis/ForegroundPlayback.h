#pragma once

#include <functional>

namespace orlentis {

// The process-wide count of playback views on screen and the hook told when it goes from 0 to 1
// (true) and back to 0 (false). Main thread only.
namespace ForegroundPlayback {

void viewAppeared();
void viewDisappeared();
int count();
void setDidChange(std::function<void(bool)> hook);

} // namespace ForegroundPlayback
} // namespace orlentis
