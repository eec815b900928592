#pragma once

#include "Models/PTZVector.h"

#include <array>
#include <set>

namespace orlentis {

// The direction keys held down, and the displayed velocity they ask for.
struct PTZKeyState {
    enum class Key { up, down, left, right, zoomIn, zoomOut };
    static constexpr std::array<Key, 6> kAllKeys{Key::up, Key::down, Key::left, Key::right, Key::zoomIn, Key::zoomOut};

    std::set<Key> pressed;

    // Both return whether the state changed.
    bool press(Key key) { return pressed.insert(key).second; }
    bool release(Key key) { return pressed.erase(key) > 0; }
    void releaseAll() { pressed.clear(); }

    // Opposite keys cancel on their axis: each component is -1, 0 or 1.
    PTZVector vector() const;

    bool operator==(const PTZKeyState&) const = default;
};

} // namespace orlentis
