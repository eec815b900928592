#pragma once

#include <QAbstractButton>

namespace orlentis {

// A switch: a capsule track, filled with the tint (the palette's highlight) when on, and a white
// knob. Clicking or pressing Space flips it.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 24;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orlentis
