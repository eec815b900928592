#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace orlentis::test {

// Drags a horizontal slider's handle with the mouse by `distance` pixels in `steps` moves,
// letting the event loop run after each, as a person's drag would. False when the slider went
// away during the drag (its owner replaced it under the pointer).
inline bool dragSliderHandle(const QPointer<QSlider>& slider, int distance, int steps = 20)
{
    if (!slider)
        return false;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = slider->invertedAppearance();
    option.subControls = QStyle::SC_All;
    const QPoint start = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    QTest::qWait(5);
    for (int step = 1; step <= steps; ++step) {
        if (!slider)
            return false;
        send(QEvent::MouseMove, start + QPoint(distance * step / steps, 0), Qt::LeftButton);
        QTest::qWait(5);
    }
    if (!slider)
        return false;
    send(QEvent::MouseButtonRelease, start + QPoint(distance, 0), Qt::NoButton);
    QTest::qWait(5);
    return slider != nullptr;
}

} // namespace orlentis::test
