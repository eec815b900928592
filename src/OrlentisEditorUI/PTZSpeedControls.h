#pragma once

#include "Models/PTZSpeeds.h"

#include <QWidget>

class QLabel;
class QSlider;

namespace orlentis {

// The three speed sliders of a camera that can pan, tilt or zoom: each from 10 to 100 percent in
// steps of 5, its value shown as a whole percentage. Setting the speeds from outside does not
// report them back.
class PTZSpeedControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumPercent = 10;
    static constexpr int kMaximumPercent = 100;
    static constexpr int kStepPercent = 5;

    explicit PTZSpeedControls(QWidget* parent = nullptr);

    void setSpeeds(const PTZSpeeds& speeds);
    PTZSpeeds speeds() const;
    QSlider* slider(int axis) const { return m_sliders[axis]; }

Q_SIGNALS:
    void speedsChanged(const PTZSpeeds& speeds);

private:
    void showPercents();

    QSlider* m_sliders[3];
    QLabel* m_percents[3];
    bool m_setting = false;
};

} // namespace orlentis
