#pragma once

#include <QProxyStyle>

namespace orlentis {

// The application's widget style: Fusion, with the clear button of search fields drawn from the
// design's own symbols. Fusion looks that button up in the icon theme, a walk through every folder
// of the theme and the ones it inherits (about ten milliseconds for the first field of a run, on
// the way to the first window), which on most desktops finds no such icon and falls back to a
// bitmap anyway. Every picker it polishes takes the wheel only while focused (`PickerWheelFilter`).
// A button that is off but keeps the focus (`setEnabledKeepingFocus`) is drawn as off. It starts
// the watch of how the person presses (`KeyboardCues`).
class DesignStyle : public QProxyStyle {
public:
    DesignStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
};

} // namespace orlentis
