#pragma once

#include "Models/CameraOrientation.h"
#include "OrlentisPlayback/CameraImageTransform.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace orlentis {

class LiveMediaRenderPipeline;
class LivePlaybackViewModel;

// The one video layer of a mosaic: every tile's render pipeline paints into this widget, each
// picture in device pixels at its tile's frame, which may sit on half points. Decoders only mark
// their tile dirty; one 60 Hz tick repaints the dirty tiles together, so sixteen cameras at 30 fps
// cost about 60 paints a second rather than 480. Main thread only.
class CameraMosaicVideoLayer : public QWidget {
    Q_OBJECT

public:
    struct TileState {
        QRectF frame;          // in this widget's coordinates, points
        CameraOrientation orientation;
        double aspectRatio = 16.0 / 9.0; // the picture as shown
        // 0 covers the tile (cropped), 1 fits the whole picture inside it (letterboxed); between,
        // while a tile enters or leaves full screen, the picture's size blends from one to the other.
        double fit = 0;
        bool displayEnabled = true;
        bool visible = true;   // painted at all
        double opacity = 1;
        int zIndex = 0;
        CameraImageTransform transform;
        bool operator==(const TileState&) const = default;
    };

    static constexpr std::chrono::milliseconds kTick{16};

    explicit CameraMosaicVideoLayer(QWidget* parent = nullptr);
    ~CameraMosaicVideoLayer() override;

    // Attaches a pipeline of this layer to the playback; a known id only updates nothing.
    void addTile(const QUuid& id, LivePlaybackViewModel& playback);
    void removeTile(const QUuid& id);
    void setTileState(const QUuid& id, const TileState& state);
    bool hasTile(const QUuid& id) const { return m_tiles.contains(id); }
    std::optional<TileState> tileState(const QUuid& id) const;
    // The pipeline a tile paints from (a still picture can be published into its sink).
    std::shared_ptr<LiveMediaRenderPipeline> pipeline(const QUuid& id) const;
    QList<QUuid> tileIDs() const { return m_tiles.keys(); }

    // Where the picture of a tile is drawn, before orientation: covering or fitted, zoomed and panned.
    static QRectF pictureRect(const TileState& state);

    // Figures for the benchmark: pictures of a tile painted and dropped, paints and their times.
    struct TileFigures {
        std::uint64_t painted = 0;
        std::uint64_t dropped = 0;
        std::uint64_t skipped = 0; // of the dropped, never converted: the decoder was behind
    };
    TileFigures figures(const QUuid& id) const;
    std::uint64_t paintCount() const { return m_paints; }
    const std::vector<double>& paintMilliseconds() const { return m_paintTimes; }
    // The same paints in CPU time of the painting thread: what a loaded machine adds by
    // preempting it is left out.
    const std::vector<double>& paintCpuMilliseconds() const { return m_paintCpuTimes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Tile;
    void tick();
    void updateDisplaySize(Tile& tile);

    QHash<QUuid, std::shared_ptr<Tile>> m_tiles;
    QTimer m_tick;
    QTimer m_health;
    std::uint64_t m_paints = 0;
    std::vector<double> m_paintTimes;
    std::vector<double> m_paintCpuTimes;
};

} // namespace orlentis
