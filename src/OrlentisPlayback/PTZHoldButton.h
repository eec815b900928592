#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace orlentis {

// A round button that moves the camera while held: one press sends `onPress`, the end of the
// hold sends `onRelease`. The hold also ends (with its release) when the button is hidden,
// disabled or destroyed, or its window loses activation, so a camera never keeps moving because
// the button went away under the pointer. An accessibility press nudges for 0.35 s.
class PTZHoldButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAccessibilityNudgeMilliseconds = 350;

    PTZHoldButton(QString symbol, QString label, int diameter, std::function<void()> onPress,
                  std::function<void()> onRelease, QWidget* parent = nullptr);
    ~PTZHoldButton() override;

    bool isPressed() const { return m_pressed; }
    // The default accessibility action.
    void nudge();

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press();
    void release();

    QString m_symbol;
    int m_diameter;
    std::function<void()> m_onPress;
    std::function<void()> m_onRelease;
    bool m_pressed = false;
    QTimer m_accessibilityRelease;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace orlentis
