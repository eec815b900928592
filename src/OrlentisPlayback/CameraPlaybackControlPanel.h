#pragma once

#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/CameraOrientation.h"
#include "Models/PTZSpeeds.h"
#include "Models/SpaceID.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace orlentis {

class CameraCaptureController;
class CameraCaptureControls;
class CameraPTZController;
class LivePlaybackViewModel;

// The controls of one playing camera, shown at the bottom of the picture: name and status, audio
// and volume, orientation, PTZ, the level meter, captures and, in a group, the tile scale. It
// keeps no state: it reads the playback and the owner's values and hands every edit back. Always
// dark; it scrolls only when it is taller than the room it is given. A change updates the rows it
// has; only another PTZ controller builds them anew, on a later turn of the event loop.
class CameraPlaybackControlPanel : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 560;

    struct Fields {
        QString cameraName;
        bool audioEnabled = false;
        CameraOrientation orientation;
        std::function<void(CameraOrientation)> setOrientation;
        std::optional<double> scale; // a group tile's scale; none outside a group
        std::optional<int> maxScale;
        std::function<void(double)> setScale;
        CameraPTZController* ptz = nullptr;
        std::function<void(PTZSpeeds)> onPTZSpeedsChange;
        std::function<void()> onToggleAudio;
        std::function<void()> onClose;
        std::optional<SpaceID> space; // where the orientation is stored; a managed Space locks it
    };

    CameraPlaybackControlPanel(LivePlaybackViewModel& playback, CameraCaptureController& capture, Fields fields,
                               QWidget* parent = nullptr);

    // The owner's values changed (audio switch, orientation, scale).
    void setFields(Fields fields);

    static int scaleLimit(std::optional<int> maxScale);
    static int currentScale(std::optional<double> scale, int limit);
    static int volumePercent(double volume);
    struct Pill {
        QString text;
        QColor colour;
    };
    static Pill statusPill(const LiveStreamStatus& status);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The capture state changed what the panel holds (a message came or went): its owner places
    // it anew, then the panel scrolls a new message into view.
    void captureContentChanged();
    // Rows came or went (audio, PTZ, a note, a message): the owner sizes and places it anew.
    void contentSizeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void apply();
    void scheduleRebuild();
    void captureChanged();

    QPointer<LivePlaybackViewModel> m_playback;
    QPointer<CameraCaptureController> m_capture;
    Fields m_fields;
    QPointer<QWidget> m_content;
    CameraPTZController* m_builtPTZ = nullptr;
    bool m_rebuildPending = false;
    QSize m_lastHint;
    std::optional<QString> m_shownCaptureMessage;

    // The rows of the current content, updated in place.
    QLabel* m_name = nullptr;
    QLabel* m_managedNote = nullptr;
    QLabel* m_settingNote = nullptr;
    QLabel* m_statusPill = nullptr;
    QLabel* m_limitPill = nullptr;
    QWidget* m_volumeRow = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_audioButton = nullptr;
    QLabel* m_degrees = nullptr;
    QPushButton* m_resetOrientation = nullptr;
    QToolButton* m_turns[3] = {};
    QAbstractButton* m_histogramSwitch = nullptr;
    QPushButton* m_resetBackground = nullptr;
    CameraCaptureControls* m_captureControls = nullptr;
    QWidget* m_scaleSection = nullptr;
    QLabel* m_scaleValue = nullptr;
    QSlider* m_scaleSlider = nullptr;
    QLabel* m_scalePlus = nullptr;
};

} // namespace orlentis
