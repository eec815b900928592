#pragma once

#include "MosaicLayout/CameraMosaicLayoutResult.h"
#include "OrlentisDesign/SpringAnimation.h"
#include "OrlentisPlayback/CameraImageTransform.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {

class CameraGroupPlaybackViewModel;
class CameraMosaicTile;
class CameraMosaicVideoLayer;

// The body of a group window: asks the view model for the layout of its size, paints every
// tile's picture through one video layer and puts each tile's chrome above it; handles
// selection, full screen, reordering by long press and drag (no stream restarts), reports the
// tiles on screen and asks for the group image whenever the layout changes and every 5 s.
// Content taller than the view is clipped. Main thread only.
class CameraMosaicSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kSnapshotInterval{5};

    // What the group view owns and the surface changes through these.
    struct Bindings {
        std::function<std::optional<QUuid>()> selectedEntryID;
        std::function<void(std::optional<QUuid>)> setSelectedEntryID;
        std::function<void(std::optional<QUuid>)> setErrorEntryID;
        std::function<CameraImageTransform(const QUuid&)> imageTransform;
        std::function<void(const QUuid&, const CameraImageTransform&)> setImageTransform;
        std::function<void(const QUuid&)> onToggleFullScreen;
        std::function<void()> onShowControls;
    };

    CameraMosaicSurface(CameraGroupPlaybackViewModel& viewModel, Bindings bindings, QWidget* parent = nullptr);
    ~CameraMosaicSurface() override;

    // Entering or leaving full screen: `animated` grows the tile from its place to the whole
    // surface (or back) on a spring while the others fade; otherwise it happens at once.
    void setFullScreenEntryID(const std::optional<QUuid>& id, bool animated = false);
    const std::optional<QUuid>& fullScreenEntryID() const { return m_fullScreenEntryID; }
    const std::optional<QUuid>& lastFullScreenEntryID() const { return m_lastFullScreenEntryID; }
    const std::optional<QUuid>& draggingEntryID() const { return m_draggingEntryID; }
    // The full-screen transition: 1 while a tile covers the surface, 0 in the mosaic, between
    // while it moves. Its animation is exposed so tests can drive its time.
    double fullScreenProgress() const { return m_fullScreenProgress; }
    SpringAnimation& fullScreenAnimation() { return m_fullScreenAnimation; }
    // The inputs changed (selection, transforms): the tiles are given them again.
    void refresh();
    // Where the group view's top bar covers the mosaic while it is shown (surface coordinates),
    // empty while it is hidden: a tile's top-right chrome moves below it rather than under it.
    void setChromeReserve(const QRect& reserve);
    // Where an open tile control panel rests over the mosaic (surface coordinates), empty while
    // none is open: a tile's level meter rises above it rather than hiding under it.
    void setPanelReserve(const QRect& reserve);

    const CameraMosaicLayoutResult& currentLayout() const { return m_layout; }
    CameraMosaicTile* tile(const QUuid& id) const { return m_tiles.value(id); }
    CameraMosaicVideoLayer& videoLayer() const { return *m_videoLayer; }
    double displayScale() const;
    static QString layoutKey(const CameraMosaicLayoutResult& layout, double displayScale);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    QRectF transitionFrame(const QRectF& frame) const;
    void syncTiles();
    void updateVisibleEntries();
    void restartSnapshotLoop();
    void requestSnapshot();
    void dragChanged(const QUuid& id, QPointF translation);
    void dragEnded(const QUuid& id, QPointF location);

    CameraGroupPlaybackViewModel& m_viewModel;
    Bindings m_bindings;
    CameraMosaicVideoLayer* m_videoLayer;
    QHash<QUuid, CameraMosaicTile*> m_tiles;
    CameraMosaicLayoutResult m_layout;
    QSizeF m_viewportSize;
    std::optional<QUuid> m_fullScreenEntryID;
    std::optional<QUuid> m_lastFullScreenEntryID;
    std::optional<QUuid> m_draggingEntryID;
    QPointF m_dragTranslation;
    // The tile moving between its place and the whole surface, and how far it is (1 = whole).
    std::optional<QUuid> m_transitionEntryID;
    double m_fullScreenProgress = 0;
    SpringAnimation m_fullScreenAnimation{0.4, 1.0};
    QRect m_chromeReserve;
    QRect m_panelReserve;
    QString m_snapshotKey;
    QTimer m_snapshotTimer;
    std::uint64_t m_snapshotGeneration = 0;
    bool m_onScreen = false;
    bool m_relayoutPending = false;
};

} // namespace orlentis
