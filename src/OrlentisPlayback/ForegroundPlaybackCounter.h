#pragma once

#include <functional>

namespace orlentis {

// The process-wide count of playback views on screen. Views report entering and leaving their
// window (not show and hide: minimizing hides a window that still plays). While the count is
// above zero the screen saver is held off. Main thread only.
class ForegroundPlaybackCounter {
public:
    static int count();
    // Told true when the count becomes 1 and false whenever it is (or stays) 0 after a leave.
    static void setOnChange(std::function<void(bool)> onChange);

    static void viewAppeared();
    static void viewDisappeared();
};

} // namespace orlentis
