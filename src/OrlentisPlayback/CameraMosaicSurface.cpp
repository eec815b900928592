#include "OrlentisPlayback/CameraMosaicSurface.h"

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "OrlentisPlayback/CameraGroupPlaybackViewModel.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraMosaicTile.h"
#include "OrlentisPlayback/CameraMosaicVideoLayer.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QCoro/QCoroTask>
#include <QEvent>

#include <charconv>
#include <cmath>

namespace orlentis {

namespace {

QString number(double value)
{
    // Shortest round-trip form, independent of the C locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

} // namespace

CameraMosaicSurface::CameraMosaicSurface(CameraGroupPlaybackViewModel& viewModel, Bindings bindings, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_bindings(std::move(bindings))
    , m_videoLayer(new CameraMosaicVideoLayer(this))
{
    setObjectName(QStringLiteral("mosaicSurface"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    m_snapshotTimer.setTimerType(Qt::CoarseTimer);
    m_snapshotTimer.setInterval(kSnapshotInterval);
    connect(&m_snapshotTimer, &QTimer::timeout, this, &CameraMosaicSurface::requestSnapshot);
    // Model changes come in bursts (a tile's status, its capture): one relayout per turn.
    connect(&m_viewModel, &CameraGroupPlaybackViewModel::changed, this, [this] {
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        QMetaObject::invokeMethod(this, [this] {
            m_relayoutPending = false;
            relayout();
        }, Qt::QueuedConnection);
    });
    connect(&m_viewModel, &CameraGroupPlaybackViewModel::itemsChanged, this, &CameraMosaicSurface::relayout);
    connect(&m_fullScreenAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fullScreenProgress = value.toDouble();
        relayout();
    });
    // The other tiles' chrome comes back once the picture has settled.
    connect(&m_fullScreenAnimation, &QAbstractAnimation::finished, this, &CameraMosaicSurface::relayout);
    syncTiles();
}

CameraMosaicSurface::~CameraMosaicSurface()
{
    ++m_snapshotGeneration;
    // Pipelines leave their playbacks before the tiles and the layer go.
    for (const auto& id : m_videoLayer->tileIDs())
        m_videoLayer->removeTile(id);
}

double CameraMosaicSurface::displayScale() const
{
    const double ratio = devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

QString CameraMosaicSurface::layoutKey(const CameraMosaicLayoutResult& layout, double displayScale)
{
    QStringList parts{number(layout.contentSize.width()), number(layout.contentSize.height()), number(displayScale),
                      QString::number(layout.effectiveGroupScale)};
    for (const auto& frame : layout.frames) {
        parts.append(QStringList{frame.id.toString(QUuid::WithoutBraces).toUpper(), number(frame.frame.x()),
                                 number(frame.frame.y()), number(frame.frame.width()), number(frame.frame.height())}
                         .join(QLatin1Char(':')));
    }
    return parts.join(QLatin1Char('|'));
}

void CameraMosaicSurface::setFullScreenEntryID(const std::optional<QUuid>& id, bool animated)
{
    if (id == m_fullScreenEntryID)
        return;
    const auto previous = m_fullScreenEntryID;
    m_fullScreenEntryID = id;
    if (id)
        m_lastFullScreenEntryID = id;
    m_draggingEntryID.reset();
    m_dragTranslation = {};

    const double target = id ? 1.0 : 0.0;
    const auto moving = id ? id : previous;
    // A reversal mid-way starts from where the tile is; another tile starts from its own place.
    const double from = moving == m_transitionEntryID ? m_fullScreenProgress : 1 - target;
    m_transitionEntryID = moving;
    m_fullScreenAnimation.stop();
    // From one full-screen tile straight to another there is no place to grow from.
    const bool switching = id && previous;
    if (animated && !switching && from != target) {
        m_fullScreenProgress = from;
        m_fullScreenAnimation.animate(from, target);
    } else {
        m_fullScreenProgress = target;
    }
    relayout();
    updateVisibleEntries();
}

QRectF CameraMosaicSurface::transitionFrame(const QRectF& frame) const
{
    const double p = m_fullScreenProgress;
    const QRectF whole(QPointF(0, 0), m_viewportSize);
    if (p >= 1)
        return whole;
    if (p <= 0)
        return frame;
    // Edges on the device pixel grid, as the layout's own frames are.
    const double scale = displayScale();
    const auto blend = [&](double a, double b) { return std::round((a + (b - a) * p) * scale) / scale; };
    const double left = blend(frame.left(), whole.left());
    const double top = blend(frame.top(), whole.top());
    const double right = blend(frame.right(), whole.right());
    const double bottom = blend(frame.bottom(), whole.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void CameraMosaicSurface::setChromeReserve(const QRect& reserve)
{
    if (reserve == m_chromeReserve)
        return;
    m_chromeReserve = reserve;
    relayout();
}

void CameraMosaicSurface::setPanelReserve(const QRect& reserve)
{
    if (reserve == m_panelReserve)
        return;
    m_panelReserve = reserve;
    relayout();
}

void CameraMosaicSurface::refresh()
{
    relayout();
}

void CameraMosaicSurface::syncTiles()
{
    QSet<QUuid> present;
    for (auto* item : m_viewModel.items()) {
        const QUuid id = item->id();
        present.insert(id);
        if (m_tiles.contains(id))
            continue;
        CameraMosaicTile::Actions actions;
        actions.onTap = [this, id] {
            const auto selected = m_bindings.selectedEntryID ? m_bindings.selectedEntryID() : std::nullopt;
            if (m_bindings.setSelectedEntryID)
                m_bindings.setSelectedEntryID(selected == id ? std::nullopt : std::optional<QUuid>(id));
            if (m_bindings.onShowControls)
                m_bindings.onShowControls();
        };
        actions.onDoubleTap = [this, id] {
            m_draggingEntryID.reset();
            m_dragTranslation = {};
            if (m_bindings.onToggleFullScreen)
                m_bindings.onToggleFullScreen(id);
        };
        actions.onError = [this, id] {
            if (m_bindings.setErrorEntryID)
                m_bindings.setErrorEntryID(id);
        };
        actions.onDragChanged = [this, id](QPointF translation, QPointF) { dragChanged(id, translation); };
        actions.onDragEnded = [this, id](QPointF location) { dragEnded(id, location); };
        auto* tile = new CameraMosaicTile(*item, std::move(actions), this);
        tile->setObjectName(QStringLiteral("mosaicTile-") + item->camera().name);
        connect(&tile->zoom(), &CameraImageZoomModifier::transformChanged, this, [this, tile, id] {
            if (m_bindings.setImageTransform)
                m_bindings.setImageTransform(id, tile->zoom().transform());
        });
        connect(&tile->zoom(), &CameraImageZoomModifier::displayChanged, this, &CameraMosaicSurface::relayout);
        m_tiles.insert(id, tile);
        m_videoLayer->addTile(id, item->playback());
        if (m_bindings.imageTransform)
            tile->zoom().setTransform(m_bindings.imageTransform(id));
    }
    for (const auto& id : m_tiles.keys()) {
        if (present.contains(id))
            continue;
        m_videoLayer->removeTile(id);
        delete m_tiles.take(id);
    }
}

void CameraMosaicSurface::relayout()
{
    syncTiles();
    m_viewportSize = QSizeF(size());
    m_layout = m_viewModel.layout(m_viewportSize, displayScale());
    m_videoLayer->setGeometry(rect());
    m_videoLayer->lower();

    const auto selected = m_bindings.selectedEntryID ? m_bindings.selectedEntryID() : std::nullopt;
    std::vector<std::pair<int, CameraMosaicTile*>> order;
    for (auto* item : m_viewModel.items()) {
        const QUuid id = item->id();
        auto* tile = m_tiles.value(id);
        const auto frame = std::ranges::find_if(m_layout.frames, [&](const CameraMosaicTileFrame& f) { return f.id == id; });
        if (!tile)
            continue;
        const bool fullScreen = m_fullScreenEntryID == id;
        const bool shown = !m_fullScreenEntryID || fullScreen;
        const bool moving = m_transitionEntryID == id;
        // While a tile leaves full screen the others' chrome waits for it to settle, so none of it
        // is drawn over the shrinking picture.
        const bool chromeShown = fullScreen
            || (shown && (moving || m_fullScreenAnimation.state() != QAbstractAnimation::Running));
        if (frame == m_layout.frames.end()) {
            tile->hide();
            CameraMosaicVideoLayer::TileState hidden;
            hidden.visible = false;
            m_videoLayer->setTileState(id, hidden);
            continue;
        }
        QRectF rect = moving ? transitionFrame(frame->frame) : frame->frame;
        if (m_draggingEntryID == id)
            rect.translate(m_dragTranslation);
        const int z = fullScreen ? 20 : m_draggingEntryID == id ? 10 : m_lastFullScreenEntryID == id ? 1 : 0;
        const CameraImageTransform transform = tile->zoom().displayed();

        CameraMosaicVideoLayer::TileState state;
        state.frame = rect;
        state.orientation = item->orientation();
        state.aspectRatio = item->displayAspectRatio();
        // The others fade out as a tile grows to full screen, and back in as it returns.
        const double presence = moving || !m_transitionEntryID ? 1.0 : 1.0 - m_fullScreenProgress;
        state.fit = moving ? m_fullScreenProgress : 0.0;
        state.displayEnabled = shown;
        state.opacity = presence * (m_draggingEntryID == id ? 0.72 : 1.0);
        state.visible = state.opacity > 0;
        state.zIndex = z;
        state.transform = transform;
        m_videoLayer->setTileState(id, state);

        CameraMosaicTile::Inputs inputs;
        inputs.entry = m_viewModel.entry(id);
        inputs.isSelected = selected == id;
        inputs.isDragging = m_draggingEntryID == id;
        inputs.isFullScreen = fullScreen;
        inputs.displayEnabled = shown;
        inputs.reorderEnabled = !m_fullScreenEntryID && transform.scale <= 1;
        tile->setInputs(inputs);
        // Chrome sits on whole points; the picture below keeps the exact device-pixel frame.
        const QRect placed = rect.toAlignedRect().intersected(QRect(QPoint(), size()));
        tile->setGeometry(placed);
        tile->setPictureArea(CameraMosaicVideoLayer::pictureRect(state).toAlignedRect().translated(-placed.topLeft()));
        tile->setTopRightClearance(chromeShown && placed.intersects(m_chromeReserve)
                                       ? std::max(0, m_chromeReserve.bottom() + 1 - placed.top())
                                       : 0);
        tile->setBottomClearance(placed.intersects(m_panelReserve) ? std::max(0, placed.bottom() - m_panelReserve.top() + 1)
                                                                   : 0);
        tile->setVisible(chromeShown);
        tile->setAttribute(Qt::WA_TransparentForMouseEvents, !chromeShown);
        order.emplace_back(z, tile);
    }
    std::ranges::stable_sort(order, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, tile] : order)
        tile->raise();
    // Chrome sits above the one video layer, so a neighbour's badge or spinner would show through
    // the dragged tile's picture: the neighbours' chrome is cut where the dragged tile covers it.
    const auto* dragged = m_draggingEntryID ? m_tiles.value(*m_draggingEntryID) : nullptr;
    for (auto* tile : std::as_const(m_tiles)) {
        const QRect covered = dragged && tile != dragged ? dragged->geometry().intersected(tile->geometry()) : QRect();
        if (!covered.isEmpty())
            tile->setMask(QRegion(tile->rect()) - QRegion(covered.translated(-tile->pos())));
        else if (!tile->mask().isEmpty())
            tile->clearMask();
    }

    const QString key = layoutKey(m_layout, displayScale());
    if (key != m_snapshotKey) {
        m_snapshotKey = key;
        if (m_onScreen)
            restartSnapshotLoop();
    }
}

void CameraMosaicSurface::updateVisibleEntries()
{
    if (m_fullScreenEntryID)
        return;
    if (!(m_viewportSize.width() > 0) || !(m_viewportSize.height() > 0))
        return;
    const QRectF viewport(QPointF(0, 0), m_viewportSize);
    QSet<QUuid> visible;
    for (const auto& frame : m_layout.frames) {
        if (mosaic_geometry::intersects(frame.frame, viewport))
            visible.insert(frame.id);
    }
    m_viewModel.applyVisibility(visible, false);
}

void CameraMosaicSurface::restartSnapshotLoop()
{
    ++m_snapshotGeneration;
    updateVisibleEntries();
    m_snapshotTimer.start();
    requestSnapshot();
}

void CameraMosaicSurface::requestSnapshot()
{
    if (!m_onScreen)
        return;
    const auto generation = m_snapshotGeneration;
    QPointer<CameraMosaicSurface> self(this);
    // The view model keeps one composition in flight and drops late ones itself.
    auto task = [](QPointer<CameraMosaicSurface> self, std::uint64_t generation) -> QCoro::Task<> {
        if (!self || self->m_snapshotGeneration != generation)
            co_return;
        co_await self->m_viewModel.refreshGroupSnapshot(self->m_viewportSize, self->displayScale());
    };
    task(self, generation);
}

void CameraMosaicSurface::dragChanged(const QUuid& id, QPointF translation)
{
    if (m_fullScreenEntryID)
        return;
    m_draggingEntryID = id;
    m_dragTranslation = translation;
    relayout();
}

void CameraMosaicSurface::dragEnded(const QUuid& id, QPointF location)
{
    if (m_draggingEntryID == id) {
        // The first frame whose half-open rectangle holds the drop point is the target.
        const auto target = std::ranges::find_if(m_layout.frames, [&](const CameraMosaicTileFrame& frame) {
            return mosaic_geometry::contains(frame.frame, location);
        });
        if (target != m_layout.frames.end() && target->id != id) {
            const QUuid before = target->id;
            m_viewModel.updateLayout([id, before](CameraGroupRecord& group) { group.moveEntry(id, before); });
            m_viewModel.reorderItems();
        }
    }
    m_draggingEntryID.reset();
    m_dragTranslation = {};
    relayout();
}

void CameraMosaicSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
    updateVisibleEntries();
}

void CameraMosaicSurface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    relayout();
    restartSnapshotLoop();
}

void CameraMosaicSurface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_onScreen = false;
    ++m_snapshotGeneration;
    m_snapshotTimer.stop();
}

bool CameraMosaicSurface::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        relayout();
    return QWidget::event(event);
}

} // namespace orlentis
