#pragma once

#include "OrlentisPlayback/CameraImageTransform.h"

#include <QObject>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {

// Digital zoom and pan over one video widget: trackpad pinches (native zoom gestures), Ctrl+wheel
// at 1.25 per notch about the pointer, Ctrl++ and Ctrl+- by the same step about the centre and
// Ctrl+0 back to the whole picture while the widget (or a child of it) has the keyboard focus,
// and a drag that pans only while zoomed (an unzoomed press passes on to the enclosing views). The committed transform belongs to the owner, which is told
// of every commit; a resize or a new aspect ratio returns it to the identity. Main thread only.
class CameraImageZoomModifier : public QObject {
    Q_OBJECT

public:
    static constexpr double kWheelStep = 1.25;
    static constexpr double kDragThreshold = 4;
    // How the keys are named where the controls say how to zoom.
    static QString helpText();

    CameraImageZoomModifier(QWidget* target, double aspectRatio, QObject* parent = nullptr);

    const CameraImageTransform& transform() const { return m_transform; }
    void setTransform(const CameraImageTransform& transform);
    void setAspectRatio(double aspectRatio);
    // What to draw now: the committed transform with the gesture in progress applied.
    CameraImageTransform displayed() const;
    bool isGestureActive() const { return m_change.has_value(); }

Q_SIGNALS:
    void transformChanged();
    void displayChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit(const CameraImageGestureChange& change);
    QSizeF size() const;

    QPointer<QWidget> m_target;
    double m_aspectRatio;
    CameraImageTransform m_transform;
    std::optional<CameraImageGestureChange> m_change;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
};

} // namespace orlentis
