#pragma once

#include "Models/CameraRecord.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace orlentis {

class CameraPlaybackSessionModel;
class MenuBarCameraTile;

// The panel's tiles in rows: one column of 360 for one or two cameras, two of 272 for three or
// four, three of 232 from five; 6 between tiles, 10 around. A camera without a session yet shows
// a black placeholder of its catalog aspect ratio. A kept session keeps its tile (hover, zoom)
// across reorders; a tile goes with its session. Tiles are found by camera and checked against the
// session they hold: a new session may take the memory of one just deleted.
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
    // Retires every tile and placeholder, as when the panel shows an empty page instead.
    void clear();
    QList<MenuBarCameraTile*> tiles() const;

private:
    MenuBarCameraTile* tileFor(const CameraRecord& camera, CameraPlaybackSessionModel& session, int width,
                               const std::function<void(const CameraRecord&)>& onOpen);

    QHash<QUuid, QPointer<MenuBarCameraTile>> m_tiles;
};

} // namespace orlentis
