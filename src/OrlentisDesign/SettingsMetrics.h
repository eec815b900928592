#pragma once

namespace orlentis {

struct SettingsMetrics {
    // The widest a settings-like page's content column gets.
    static constexpr int pageWidth = 820;
};

} // namespace orlentis
