#include "OrlentisPlayback/CameraMosaicVideoLayer.h"

#include "CameraPlayback/LiveMediaRenderPipeline.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoDisplayView.h"
#include "CameraVideo/LatestFrameSlot.h"
#include "NimbraCore/QueuedCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace orlentis {

struct CameraMosaicVideoLayer::Tile {
    QUuid id;
    QPointer<LivePlaybackViewModel> playback;
    std::shared_ptr<LiveMediaRenderPipeline> pipeline;
    TileState state;
    // Set by the decode thread, taken by the tick.
    std::shared_ptr<std::atomic_bool> dirty = std::make_shared<std::atomic_bool>(false);
};

CameraMosaicVideoLayer::CameraMosaicVideoLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mosaicVideoLayer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTick);
    connect(&m_tick, &QTimer::timeout, this, &CameraMosaicVideoLayer::tick);
    m_health.setInterval(LiveVideoDisplayView::kHealthInterval);
    connect(&m_health, &QTimer::timeout, this, [this] {
        for (const auto& tile : std::as_const(m_tiles))
            tile->pipeline->checkDisplayHealth();
    });
}

CameraMosaicVideoLayer::~CameraMosaicVideoLayer()
{
    for (const auto& id : m_tiles.keys())
        removeTile(id);
}

void CameraMosaicVideoLayer::addTile(const QUuid& id, LivePlaybackViewModel& playback)
{
    if (m_tiles.contains(id))
        return;
    auto tile = std::make_shared<Tile>();
    tile->id = id;
    tile->playback = &playback;
    tile->pipeline = LiveMediaRenderPipeline::make(id.toString(QUuid::WithoutBraces).toUpper());
    QPointer<LivePlaybackViewModel> target(&playback);
    tile->pipeline->setEventHandler([target](const LiveVideoDisplayEvent& event) {
        nimbra::queueCall(
            QCoreApplication::instance(),
            [target, event] {
                if (target)
                    target->handleDisplayEvent(event);
            });
    });
    tile->pipeline->videoSink().latestFrame()->setFrameReady([dirty = tile->dirty] { dirty->store(true); });
    m_tiles.insert(id, tile);
    updateDisplaySize(*tile);
    playback.attachRenderer(tile->pipeline);
    if (!m_tick.isActive()) {
        m_tick.start();
        m_health.start();
    }
}

void CameraMosaicVideoLayer::removeTile(const QUuid& id)
{
    const auto tile = m_tiles.take(id);
    if (!tile)
        return;
    tile->pipeline->videoSink().latestFrame()->setFrameReady({});
    tile->pipeline->setEventHandler({});
    if (tile->playback)
        tile->playback->detachRenderer(tile->pipeline);
    tile->pipeline->prepareForSessionEnd(QStringLiteral("mosaic tile removed"));
    update(tile->state.frame.toAlignedRect());
    if (m_tiles.isEmpty()) {
        m_tick.stop();
        m_health.stop();
    }
}

void CameraMosaicVideoLayer::setTileState(const QUuid& id, const TileState& state)
{
    const auto tile = m_tiles.value(id);
    if (!tile || tile->state == state)
        return;
    const QRectF old = tile->state.frame;
    tile->pipeline->setVideoDisplayEnabled(state.displayEnabled);
    tile->state = state;
    updateDisplaySize(*tile);
    update(old.toAlignedRect().adjusted(-1, -1, 1, 1));
    update(state.frame.toAlignedRect().adjusted(-1, -1, 1, 1));
}

std::optional<CameraMosaicVideoLayer::TileState> CameraMosaicVideoLayer::tileState(const QUuid& id) const
{
    const auto tile = m_tiles.value(id);
    if (!tile)
        return std::nullopt;
    return tile->state;
}

std::shared_ptr<LiveMediaRenderPipeline> CameraMosaicVideoLayer::pipeline(const QUuid& id) const
{
    const auto tile = m_tiles.value(id);
    return tile ? tile->pipeline : nullptr;
}

QRectF CameraMosaicVideoLayer::pictureRect(const TileState& state)
{
    const QRectF frame = state.frame;
    const double ratio = std::isfinite(state.aspectRatio) && state.aspectRatio > 0 ? state.aspectRatio : 16.0 / 9.0;
    if (frame.isEmpty())
        return frame;
    const bool wider = frame.width() / frame.height() > ratio;
    // Fill covers the tile (the wider side decides), fit stays inside it.
    const QSizeF byWidth(frame.width(), frame.width() / ratio);
    const QSizeF byHeight(frame.height() * ratio, frame.height());
    const QSizeF cover = wider ? byWidth : byHeight;
    const QSizeF inside = wider ? byHeight : byWidth;
    const double fit = std::clamp(state.fit, 0.0, 1.0);
    QSizeF size = fit <= 0 ? cover : fit >= 1 ? inside : cover + (inside - cover) * fit;
    size *= std::max(1.0, state.transform.scale);
    QRectF picture(QPointF(), size);
    picture.moveCenter(frame.center() + state.transform.offset);
    return picture;
}

void CameraMosaicVideoLayer::updateDisplaySize(Tile& tile)
{
    // Pictures are converted to the device pixels they cover, so painting is a 1:1 copy.
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    QSizeF logical = pictureRect(tile.state).size();
    if (tile.state.orientation.swapsDimensions())
        logical.transpose();
    const QSize pixels = (logical * ratio).toSize();
    if (!pixels.isEmpty())
        tile.pipeline->videoSink().setDisplaySize(pixels);
}

CameraMosaicVideoLayer::TileFigures CameraMosaicVideoLayer::figures(const QUuid& id) const
{
    const auto tile = m_tiles.value(id);
    if (!tile)
        return {};
    const auto slot = tile->pipeline->videoSink().latestFrame();
    return {slot->paintedCount(), slot->droppedCount(), slot->skippedCount()};
}

void CameraMosaicVideoLayer::tick()
{
    // At a whole pixel ratio a tile's aligned rectangle covers its device pixels exactly. A margin
    // there would reach a pixel into each neighbour, which then repaints through a clip of thin
    // slivers: Qt's slow, span-by-span path for what is otherwise one copy.
    const qreal ratio = devicePixelRatioF();
    const int margin = ratio == std::floor(ratio) ? 0 : 1;
    for (const auto& tile : std::as_const(m_tiles)) {
        if (tile->dirty->exchange(false) && tile->state.visible && tile->state.displayEnabled)
            update(tile->state.frame.toAlignedRect().adjusted(-margin, -margin, margin, margin));
    }
}

namespace {

double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

void CameraMosaicVideoLayer::paintEvent(QPaintEvent* event)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadMilliseconds();
    QPainter painter(this);
    std::vector<Tile*> order;
    QRegion backdrop = event->region();
    for (const auto& tile : std::as_const(m_tiles)) {
        if (tile->state.visible && tile->state.opacity > 0 && event->region().intersects(tile->state.frame.toAlignedRect())) {
            order.push_back(tile.get());
            // An opaque tile paints all of its frame: the backdrop is black only where none does.
            if (tile->state.opacity >= 1)
                backdrop -= LatestFrameSlot::coveredPixels(tile->state.frame);
        }
    }
    for (const QRect& rect : backdrop)
        painter.fillRect(rect, Qt::black);
    std::ranges::stable_sort(order, [](Tile* a, Tile* b) { return a->state.zIndex < b->state.zIndex; });
    for (Tile* tile : order) {
        painter.save();
        painter.setClipRect(tile->state.frame);
        painter.setOpacity(tile->state.opacity);
        const QRectF picture = pictureRect(tile->state);
        // Fill leaves no part of the frame uncovered; fit and zoom-out may leave bars, black
        // under an opaque tile. A translucent tile (dragged, fading) has clear bars and no black
        // under its picture, or it would darken instead of showing what lies below.
        if (tile->state.opacity >= 1 && !picture.contains(tile->state.frame))
            painter.fillRect(tile->state.frame, Qt::black);
        const auto placement = LiveVideoDisplayView::geometry(picture, tile->state.orientation);
        painter.setTransform(placement.transform);
        auto& sink = tile->pipeline->videoSink();
        sink.paint(painter, placement.pictureBounds);
        // A burst is shown one picture per tick rather than only its last one.
        if (sink.latestFrame()->hasWaitingPictures())
            tile->dirty->store(true);
        painter.restore();
    }
    ++m_paints;
    if (m_paintTimes.size() < 100000) {
        m_paintTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        m_paintCpuTimes.push_back(threadMilliseconds() - cpuStart);
    }
}

bool CameraMosaicVideoLayer::event(QEvent* event)
{
    // Another screen may have another pixel ratio: pictures are sized again for it.
    if (event->type() == QEvent::ScreenChangeInternal) {
        for (const auto& tile : std::as_const(m_tiles))
            updateDisplaySize(*tile);
        update();
    }
    return QWidget::event(event);
}

} // namespace orlentis
