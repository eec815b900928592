#include "OrlentisPlayback/PTZKeyboardCapture.h"

#include "OrlentisPlayback/CameraPTZController.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orlentis {

PTZKeyboardCapture::PTZKeyboardCapture(QWidget* view, Target target, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_target(std::move(target))
{
    qApp->installEventFilter(this);
}

PTZKeyboardCapture::~PTZKeyboardCapture()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

std::optional<PTZKeyState::Key> PTZKeyboardCapture::ptzKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Left:
        return PTZKeyState::Key::left;
    case Qt::Key_Right:
        return PTZKeyState::Key::right;
    case Qt::Key_Down:
        return PTZKeyState::Key::down;
    case Qt::Key_Up:
        return PTZKeyState::Key::up;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return PTZKeyState::Key::zoomIn;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return PTZKeyState::Key::zoomOut;
    default:
        return std::nullopt;
    }
}

bool PTZKeyboardCapture::isTextInput(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

bool PTZKeyboardCapture::steersFromFocus() const
{
    const QWidget* focused = m_view->window()->focusWidget();
    if (!focused)
        return true;
    if (m_steersFrom)
        return m_steersFrom(focused);
    return focused == m_view || m_view->isAncestorOf(focused);
}

bool PTZKeyboardCapture::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the application passes here, each paint's too: the type decides first.
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowDeactivate && type != QEvent::ShortcutOverride && type != QEvent::KeyPress
        && type != QEvent::KeyRelease)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (!receiver || !m_view)
        return false;
    switch (type) {
    case QEvent::WindowDeactivate:
        if (receiver == m_view->window()) {
            for (auto& [key, timer] : m_pendingReleases)
                delete timer;
            m_pendingReleases.clear();
            if (auto* controller = m_target ? m_target() : nullptr)
                controller->releaseKeys();
        }
        return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return handleKey(receiver, static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool PTZKeyboardCapture::handleKey(QWidget* receiver, QKeyEvent* event)
{
    const auto key = ptzKey(*event);
    if (!key)
        return false;
    auto* controller = m_target ? m_target() : nullptr;
    const bool ownWindow = receiver->window() == m_view->window();
    if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat() && !ownWindow) {
        // Another window (a popup, an alert) took the key-up: the key is no longer held.
        if (controller)
            releaseNow(*key);
        return false;
    }
    if (ownWindow && event->type() == QEvent::KeyRelease && !event->isAutoRepeat() && !steersFromFocus()) {
        // The focus moved to a control of its own while the key was held: the key goes to it, and
        // the camera stops.
        if (controller)
            releaseNow(*key);
        return false;
    }
    if (!ownWindow || (event->modifiers() & Qt::ControlModifier) || isTextInput(QApplication::focusWidget())
        || !steersFromFocus())
        return false;
    if (!controller || !controller->showsControls())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut of the window takes the key before it arrives as a press.
        event->accept();
        return true;
    }
    if (event->isAutoRepeat())
        return true;
    if (event->type() == QEvent::KeyRelease) {
        auto& timer = m_pendingReleases[*key];
        if (!timer) {
            timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this, released = *key] { releaseNow(released); });
        }
        timer->start(kReleaseDebounceMilliseconds);
        return true;
    }
    if (auto pending = m_pendingReleases.find(*key); pending != m_pendingReleases.end()) {
        // An unmarked repeat: the key never went up.
        delete pending->second;
        m_pendingReleases.erase(pending);
        return true;
    }
    controller->keyDown(*key);
    return true;
}

void PTZKeyboardCapture::releaseNow(PTZKeyState::Key key)
{
    if (auto pending = m_pendingReleases.find(key); pending != m_pendingReleases.end()) {
        pending->second->deleteLater();
        m_pendingReleases.erase(pending);
    }
    if (auto* controller = m_target ? m_target() : nullptr)
        controller->keyUp(key);
}

} // namespace orlentis
