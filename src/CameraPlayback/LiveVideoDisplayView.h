#pragma once

#include "CameraPlayback/LiveMediaRenderPipeline.h"
#include "CameraPlayback/LiveVideoDisplayEvent.h"
#include "Models/CameraOrientation.h"

#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>

namespace orlentis {

// Where every view announces its first picture (see LiveVideoDisplayView::firstPictureNotifier).
class FirstPictureNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void firstPicturePainted();
};

// The widget that shows one camera's live picture: owns the render pipeline, paints its latest
// picture turned and mirrored to the camera's orientation, checks the renderer every 5 seconds
// and hands display events to its owner on the main thread.
class LiveVideoDisplayView : public QWidget {
    Q_OBJECT

public:
    using DisplayEventHandler = std::function<void(const LiveVideoDisplayEvent&)>;

    static constexpr std::chrono::seconds kHealthInterval{5};

    explicit LiveVideoDisplayView(QWidget* parent = nullptr);
    ~LiveVideoDisplayView() override;

    const std::shared_ptr<LiveMediaRenderPipeline>& mediaRenderer() const { return m_mediaRenderer; }
    const CameraOrientation& orientation() const { return m_orientation; }
    void setOrientation(const CameraOrientation& orientation);
    void setDisplayEventHandler(DisplayEventHandler handler) { m_displayEventHandler = std::move(handler); }
    void prepareForSessionEnd(const QString& reason) { m_mediaRenderer->prepareForSessionEnd(reason); }
    QString diagnostics();

    // Where the unturned picture is drawn and how it is turned into the view's bounds: the
    // picture's bounds swap width and height for odd quarter turns, centred in the view.
    struct Geometry {
        QRectF pictureBounds;
        QTransform transform;
    };
    static Geometry geometry(const QRectF& viewBounds, const CameraOrientation& orientation);

    // Emits `firstPicturePainted` once per view, when it paints its first picture: the
    // application's start waits for the picture of the window it was launched for.
    static FirstPictureNotifier& firstPictureNotifier();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateDisplaySize();
    void logFirstPicture();
    // Asks for a paint of the next picture: only its rectangle when it lands where the last one
    // did (the margins around it are black already), the whole view when it does not.
    void updatePicture();
    // Where a picture of `picture` pixels is drawn in the view.
    QRectF pictureArea(QSize picture) const;

    std::shared_ptr<LiveMediaRenderPipeline> m_mediaRenderer;
    CameraOrientation m_orientation;
    DisplayEventHandler m_displayEventHandler;
    QTimer m_healthTimer;
    bool m_firstPictureLogged = false;
    // Where the shown picture is, with black margins around it in the window's backing store.
    QRect m_pictureArea;
};

} // namespace orlentis
