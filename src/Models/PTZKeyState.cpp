#include "Models/PTZKeyState.h"

namespace orlentis {

PTZVector PTZKeyState::vector() const
{
    const auto held = [this](Key key) { return pressed.contains(key) ? 1.0 : 0.0; };
    return PTZVector::make(held(Key::right) - held(Key::left), held(Key::up) - held(Key::down),
                           held(Key::zoomIn) - held(Key::zoomOut));
}

} // namespace orlentis
