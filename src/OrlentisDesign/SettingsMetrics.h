#pragma once

namespace orlentis {

// Lengths of settings-like pages and their rows, in device-independent pixels.
struct SettingsMetrics {
    // The widest a settings-like page's content column gets.
    static constexpr int pageWidth = 820;

    static constexpr int rowVerticalInset = 9;
    static constexpr int rowMinimumHeight = 40;
    // The hover highlight of a row button reaches this far beyond the row's text on each side.
    static constexpr int highlightOutset = 10;
    static constexpr qreal highlightRadius = 10;
    static constexpr int dividerInset = 42;

    static constexpr int iconTile = 28;
    static constexpr qreal iconGlyph = 12.88;
    static constexpr qreal iconRadius = 7.84;
    static constexpr int iconSpacing = 14;
    static constexpr int titleDetailSpacing = 3;
    static constexpr int contentSpacing = 12;
    static constexpr int flexibleMinimum = 12;
    static constexpr int stackedSpacing = 6;
};

} // namespace orlentis
