#include "OrlentisPlayback/PTZHoldButton.h"
#include "OrlentisDesign/ElidedLabel.h"

#include "OrlentisPlayback/PTZButtonFace.h"

#include <QMouseEvent>
#include <QPainter>

namespace orlentis {

PTZHoldButton::PTZHoldButton(QString symbol, QString label, int diameter, std::function<void()> onPress,
                             std::function<void()> onRelease, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_diameter(diameter)
    , m_onPress(std::move(onPress))
    , m_onRelease(std::move(onRelease))
{
    setFixedSize(diameter, diameter);
    setAccessibleName(label);
    // Read from the tooltip, a screen reader would say its markup.
    setPlainToolTip(*this, label);
    setObjectName(QStringLiteral("ptzHoldButton"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_accessibilityRelease.setSingleShot(true);
    m_accessibilityRelease.setInterval(kAccessibilityNudgeMilliseconds);
    connect(&m_accessibilityRelease, &QTimer::timeout, this, [this] {
        if (m_onRelease)
            m_onRelease();
    });
}

PTZHoldButton::~PTZHoldButton()
{
    // The camera must not keep moving for a button that no longer exists.
    if (m_pressed && m_onRelease)
        m_onRelease();
}

void PTZHoldButton::press()
{
    if (m_pressed)
        return;
    m_pressed = true;
    if (auto* window = this->window(); window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    update();
    if (m_onPress)
        m_onPress();
}

void PTZHoldButton::release()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    update();
    if (m_onRelease)
        m_onRelease();
}

void PTZHoldButton::nudge()
{
    m_accessibilityRelease.stop();
    if (m_onPress)
        m_onPress();
    m_accessibilityRelease.start();
}

void PTZHoldButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PTZButtonFace::paint(painter, QRectF(rect()), m_symbol, m_pressed);
}

void PTZHoldButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    press();
}

void PTZHoldButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Wherever the pointer is now: dragging off the button keeps the move until the button is let go.
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    release();
}

void PTZHoldButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    release();
}

void PTZHoldButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        release();
}

bool PTZHoldButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowDeactivate)
        release();
    return false;
}

} // namespace orlentis
