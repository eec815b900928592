#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace orlentis {

class CameraCaptureController;

// The badge on a picture while a recording starts, runs (with its elapsed time) or is saved;
// clicking it stops the recording. With `showsMessage` it shows the controller's status message
// while nothing records. It takes no space when it has nothing to show.
class CameraRecordingBadge : public QWidget {
    Q_OBJECT

public:
    CameraRecordingBadge(CameraCaptureController& capture, bool showsMessage, QWidget* parent = nullptr);

    // Minutes and two-digit seconds, hours in front from one hour on ("0:07", "1:02:03").
    static QString elapsedText(std::chrono::steady_clock::duration elapsed);
    QString statusText() const;
    QSize sizeHint() const override;
    // A message narrower than its own width wraps onto more lines: the height that shows them all.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<CameraCaptureController> m_capture;
    bool m_showsMessage;
    QTimer m_tick;
};

} // namespace orlentis
