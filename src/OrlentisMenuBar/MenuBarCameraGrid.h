#pragma once

#include "Models/CameraRecord.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace orlentis {

class CameraPlaybackSessionModel;
class MenuBarCameraTile;

// The panel's tiles in rows: one column of 360 for one or two cameras, two of 272 for three or
// four, three of 232 from five; 6 between tiles, 10 around. A camera without a session yet shows
// a black placeholder of its catalog aspect ratio. Tiles are kept per session, so a kept session
// keeps its tile (hover, zoom) across reorders.
class MenuBarCameraGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSpacing = 6;
    static constexpr int kInset = 10;

    struct Layout {
        int columns = 1;
        int tileWidth = 360;
        int width = 380;
    };
    static Layout layoutFor(int cameraCount);

    explicit MenuBarCameraGrid(QWidget* parent = nullptr);

    void show(const QList<CameraRecord>& cameras, const QList<CameraPlaybackSessionModel*>& sessions,
              const std::function<double(const CameraRecord&)>& aspectRatio,
              const std::function<void(const CameraRecord&)>& onOpen);
    QList<MenuBarCameraTile*> tiles() const;

private:
    QHash<CameraPlaybackSessionModel*, QPointer<MenuBarCameraTile>> m_tiles;
};

} // namespace orlentis
