#pragma once

#include "Models/CameraGroupEntry.h"

#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace orlentis {

class CameraAudioHistogramOverlay;
class CameraImageZoomModifier;
class CameraPlaybackSessionModel;
class CameraPTZOverlay;
class CameraRecordingBadge;
class PlaybackIssueButton;

// The chrome of one mosaic tile over the mosaic's video layer: level meter, PTZ pad, recording
// badge, connecting spinner, warning button, audio indicator, the selection border, and the dimmed
// face with its sentence of a camera that stopped for good. A plain
// transparent child (no opacity effects); its picture is painted by the layer below. It turns a
// click, a double click and a drag (at once with a pointer, or after a long press) into its
// owner's actions. Main thread only.
class CameraMosaicTile : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongPress{350};
    static constexpr double kDragDistance = 10;

    struct Inputs {
        std::optional<CameraGroupEntry> entry;
        bool isSelected = false;
        bool isDragging = false;
        bool isFullScreen = false;
        bool displayEnabled = true;
        bool reorderEnabled = true;
        bool operator==(const Inputs&) const = default;
    };
    struct Actions {
        std::function<void()> onTap;
        std::function<void()> onDoubleTap;
        std::function<void()> onError;
        // Translation from the press, and the pointer in the parent's coordinates.
        std::function<void(QPointF translation, QPointF location)> onDragChanged;
        std::function<void(QPointF location)> onDragEnded;
    };

    CameraMosaicTile(CameraPlaybackSessionModel& item, Actions actions, QWidget* parent = nullptr);
    ~CameraMosaicTile() override;

    CameraPlaybackSessionModel& item() const { return *m_item; }
    const Inputs& inputs() const { return m_inputs; }
    void setInputs(const Inputs& inputs);
    // How far down from the tile's top the group's top bar reaches over this tile's top-right
    // corner; the warning button sits below it. 0 when nothing covers the corner.
    void setTopRightClearance(int clearance);
    // How far up from the tile's bottom an open control panel reaches over it; the level meter
    // sits above it. 0 when no panel covers the tile.
    void setBottomClearance(int clearance);
    // The part of the tile its picture covers (all of it unless a fitted picture leaves bars).
    void setPictureArea(const QRect& area);
    QAbstractButton* issueButton() const;
    CameraImageZoomModifier& zoom() const { return *m_zoom; }

    QWidget* connectingIndicator() const;
    QAbstractButton* warningButton() const;
    // Whether the camera stopped for good: the tile is dimmed and says why, until a retry.
    bool showsStopped() const;
    QLabel* stoppedMessage() const;
    bool showsAudioIndicator() const;
    QString audioSymbol() const;
    QString accessibilityHint() const;
    QString fullScreenActionName() const;
    // The accessibility actions: the press (the click's action) and the named full-screen action.
    QStringList accessibilityActionNames() const;
    // Runs the action of that name; false for a name the tile does not offer (a stale name too).
    bool performAccessibilityAction(const QString& name);

protected:
    // A chrome widget that asks for another size (the badge when a recording starts or a message
    // comes) is placed again: the tile has no layout that would do it.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Spinner;
    class WarningTriangle;

    void refresh();
    void rebuildOverlays();
    void place();
    void cancelGesture();

    QPointer<CameraPlaybackSessionModel> m_item;
    Actions m_actions;
    Inputs m_inputs;
    int m_topRightClearance = 0;
    int m_bottomClearance = 0;
    bool m_builtFullScreen = false;
    bool m_builtDisplay = true;
    CameraImageZoomModifier* m_zoom;
    CameraAudioHistogramOverlay* m_histogram = nullptr;
    CameraPTZOverlay* m_ptz = nullptr;
    QRect m_pictureArea;
    CameraRecordingBadge* m_badge;
    Spinner* m_spinner;
    PlaybackIssueButton* m_issueButton;
    WarningTriangle* m_triangle;
    QLabel* m_stoppedText;

    QTimer m_singleTap;
    QTimer m_longPress;
    std::optional<QPointF> m_pressAt;
    // The press may start a reorder: the tile was not zoomed in and reordering was on.
    bool m_reorderArmed = false;
    bool m_longPressed = false;
    bool m_dragging = false;
    bool m_suppressRelease = false;
};

} // namespace orlentis
