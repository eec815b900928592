#include "OrlentisPlayback/CameraImageZoomModifier.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>

namespace orlentis {

namespace {

enum class ZoomKey { none, in, out, reset };

// Ctrl with "+" (typed with Shift on most layouts, or as "=" beside it), "-" or "0", on the main
// keys or the keypad; any other modifier makes it another shortcut.
ZoomKey zoomKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers != Qt::ControlModifier)
        return ZoomKey::none;
    switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ZoomKey::in;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return ZoomKey::out;
    case Qt::Key_0:
        return ZoomKey::reset;
    default:
        return ZoomKey::none;
    }
}

} // namespace

CameraImageZoomModifier::CameraImageZoomModifier(QWidget* target, double aspectRatio, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_aspectRatio(aspectRatio)
{
    if (target)
        target->installEventFilter(this);
}

QString CameraImageZoomModifier::helpText()
{
    return QStringLiteral("Zoom with Ctrl++ and Ctrl+- (Ctrl+0 shows the whole picture), Ctrl and the scroll "
                          "wheel, or a pinch; drag to move a zoomed picture.");
}

QSizeF CameraImageZoomModifier::size() const
{
    return m_target ? QSizeF(m_target->size()) : QSizeF();
}

void CameraImageZoomModifier::setTransform(const CameraImageTransform& transform)
{
    if (transform == m_transform)
        return;
    m_transform = transform;
    Q_EMIT transformChanged();
    Q_EMIT displayChanged();
}

void CameraImageZoomModifier::setAspectRatio(double aspectRatio)
{
    if (aspectRatio == m_aspectRatio)
        return;
    m_aspectRatio = aspectRatio;
    m_change.reset();
    setTransform(CameraImageTransform::identity());
}

CameraImageTransform CameraImageZoomModifier::displayed() const
{
    return resolvedTransform(m_transform, m_change.value_or(CameraImageGestureChange{}), size(), m_aspectRatio);
}

void CameraImageZoomModifier::commit(const CameraImageGestureChange& change)
{
    m_change.reset();
    setTransform(resolvedTransform(m_transform, change, size(), m_aspectRatio));
    Q_EMIT displayChanged();
}

bool CameraImageZoomModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    const QSizeF viewSize = size();
    const auto anchorOf = [&](QPointF position) {
        return viewSize.width() > 0 && viewSize.height() > 0
            ? QPointF(position.x() / viewSize.width(), position.y() / viewSize.height())
            : QPointF(0.5, 0.5);
    };
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const ZoomKey zoom = zoomKey(*key);
        // Ctrl+0 is also the window's "Show Main Window": the picture takes it only while there
        // is a zoom to undo.
        if (zoom == ZoomKey::none || (zoom == ZoomKey::reset && m_transform == CameraImageTransform::identity()))
            return false;
        key->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (m_change)
            return true;
        if (zoom == ZoomKey::reset)
            setTransform(CameraImageTransform::identity());
        else
            commit(CameraImageGestureChange{zoom == ZoomKey::in ? kWheelStep : 1 / kWheelStep, {0.5, 0.5}, {}});
        return true;
    }
    case QEvent::Resize: {
        auto* resize = static_cast<QResizeEvent*>(event);
        // A real resize only: the first layout of the view is not a change.
        if (resize->oldSize().isValid() && resize->oldSize() != resize->size()) {
            m_change.reset();
            setTransform(CameraImageTransform::identity());
        }
        return false;
    }
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            m_change = CameraImageGestureChange{1, anchorOf(gesture->position()), {}};
            return true;
        }
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (!m_change)
                m_change = CameraImageGestureChange{1, anchorOf(gesture->position()), {}};
            if (std::isfinite(gesture->value()))
                m_change->magnification *= 1 + gesture->value();
            Q_EMIT displayChanged();
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture && m_change) {
            commit(*m_change);
            return true;
        }
        return false;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier))
            return false;
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches == 0)
            return true;
        commit(CameraImageGestureChange{std::pow(kWheelStep, notches), anchorOf(wheel->position()), {}});
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Unzoomed pictures cannot be dragged: the press goes on to the enclosing views.
        if (mouse->button() != Qt::LeftButton || !(m_transform.scale > 1))
            return false;
        m_pressAt = mouse->position();
        m_dragging = false;
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF translation = mouse->position() - *m_pressAt;
        if (!m_dragging && std::hypot(translation.x(), translation.y()) < kDragThreshold)
            return false;
        m_dragging = true;
        m_change = CameraImageGestureChange{1, {0.5, 0.5}, translation};
        Q_EMIT displayChanged();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDragging = m_dragging;
        m_pressAt.reset();
        m_dragging = false;
        if (wasDragging && m_change) {
            commit(*m_change);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace orlentis
