#pragma once

#include "CameraAudio/LiveAudioActivityMonitor.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace orlentis {

class LivePlaybackViewModel;

// The last 12 seconds of a camera's sound above its background, one bar per level sample with the
// newest at the right, under a status line; redrawn ten times a second from a fresh snapshot
// while the level meter is on. Clicks pass through.
class CameraAudioHistogramOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHistorySeconds = 12;
    static constexpr int kBarsHeight = 38;
    static constexpr int kMaximumWidth = 260;

    CameraAudioHistogramOverlay(LivePlaybackViewModel& playback, bool compact, QWidget* parent = nullptr);

    static QString headerText(LiveAudioActivitySnapshot::Status status);
    static QString accessibilityValue(const LiveAudioActivitySnapshot& snapshot);
    // The bar of a sample `age` seconds old in a canvas of `width` × `height`; none outside 0 ≤ age < 12.
    static std::optional<QRectF> barRect(double width, double height, double age, double activity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<LivePlaybackViewModel> m_playback;
    QTimer m_tick;
};

} // namespace orlentis
