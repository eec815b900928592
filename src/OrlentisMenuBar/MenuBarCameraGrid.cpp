#include "OrlentisMenuBar/MenuBarCameraGrid.h"

#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisMenuBar/MenuBarCameraTile.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace orlentis {
namespace {

// Stands in for a tile until the camera's session exists.
class Placeholder : public QWidget {
public:
    Placeholder(int width, int height, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("menuBarCameraPlaceholder"));
        setFixedSize(width, height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), MenuBarCameraTile::kCornerRadius), Qt::black);
    }
};

// A tile may be the one whose click led here (its open action closes the panel): it goes once
// the event loop is back, never from inside its own handler.
void retire(MenuBarCameraTile* tile)
{
    if (!tile)
        return;
    tile->hide();
    tile->deleteLater();
}

} // namespace

MenuBarCameraGrid::Layout MenuBarCameraGrid::layoutFor(int cameraCount)
{
    const int columns = cameraCount <= 2 ? 1 : cameraCount <= 4 ? 2 : 3;
    const int tileWidth = columns == 1 ? 360 : columns == 2 ? 272 : 232;
    return {columns, tileWidth, columns * tileWidth + (columns - 1) * kSpacing + 2 * kInset};
}

MenuBarCameraGrid::MenuBarCameraGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("menuBarCameraGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

QList<MenuBarCameraTile*> MenuBarCameraGrid::tiles() const
{
    QList<MenuBarCameraTile*> tiles;
    for (const auto& tile : m_tiles) {
        if (tile)
            tiles.append(tile);
    }
    return tiles;
}

void MenuBarCameraGrid::clear()
{
    show({}, {}, {}, {});
}

MenuBarCameraTile* MenuBarCameraGrid::tileFor(const CameraRecord& camera, CameraPlaybackSessionModel& session,
                                              int width, const std::function<void(const CameraRecord&)>& onOpen)
{
    const QUuid id = camera.id;
    QPointer<MenuBarCameraTile> tile = m_tiles.value(id);
    // A tile's session pointer is guarded: it matches only the live session it was made for.
    if (tile && tile->session() == &session && tile->width() == width)
        return tile;
    retire(tile);
    auto* made = new MenuBarCameraTile(session, width, [onOpen, camera] { onOpen(camera); }, this);
    // The tile shows the session's picture: it goes with the session, laid out again or not.
    connect(&session, &QObject::destroyed, made, [this, id, made] {
        if (m_tiles.value(id) == made)
            m_tiles.remove(id);
        retire(made);
    });
    m_tiles.insert(id, made);
    return made;
}

void MenuBarCameraGrid::show(const QList<CameraRecord>& cameras, const QList<CameraPlaybackSessionModel*>& sessions,
                             const std::function<double(const CameraRecord&)>& aspectRatio,
                             const std::function<void(const CameraRecord&)>& onOpen)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Rows and placeholders are rebuilt; tiles move into the new rows.
    while (QLayoutItem* item = column->takeAt(0)) {
        if (auto* row = item->layout()) {
            while (QLayoutItem* cell = row->takeAt(0)) {
                if (cell->widget() && !qobject_cast<MenuBarCameraTile*>(cell->widget()))
                    delete cell->widget();
                delete cell;
            }
        }
        delete item;
    }
    const Layout grid = layoutFor(int(cameras.size()));
    QSet<QUuid> kept;
    QHBoxLayout* row = nullptr;
    for (qsizetype index = 0; index < cameras.size(); ++index) {
        if (index % grid.columns == 0) {
            row = new QHBoxLayout;
            row->setSpacing(kSpacing);
            row->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            column->addLayout(row);
        }
        const CameraRecord& camera = cameras[index];
        CameraPlaybackSessionModel* session = nullptr;
        for (auto* candidate : sessions) {
            if (candidate && candidate->camera().id == camera.id) {
                session = candidate;
                break;
            }
        }
        QWidget* cell = nullptr;
        if (session) {
            cell = tileFor(camera, *session, grid.tileWidth, onOpen);
            kept.insert(camera.id);
        } else {
            cell = new Placeholder(grid.tileWidth, MenuBarCameraTile::heightFor(grid.tileWidth, aspectRatio(camera)), this);
        }
        row->addWidget(cell, 0, Qt::AlignTop);
        cell->show();
    }
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            retire(it.value());
            it = m_tiles.erase(it);
        }
    }
    setFixedWidth(grid.width);
}

} // namespace orlentis
