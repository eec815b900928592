#pragma once

namespace orlentis {

// The application's phase as the scenes see it: in front and taking input, on screen behind
// another application, or with nothing on screen at all.
enum class ScenePhase { active, inactive, background };

} // namespace orlentis
