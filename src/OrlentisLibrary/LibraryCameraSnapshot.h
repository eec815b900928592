#pragma once

#include "Models/CameraSnapshot.h"
#include "NimbraCore/Date.h"
#include "OrlentisPlayback/LibraryCameraSnapshot.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace orlentis {

class CameraSnapshotStore;

// "Just now" under a minute (a capture time in the future included), else the capture time
// relative to `now` in the locale's short numeric form ("5 min. ago").
QString librarySnapshotAgeText(nimbra::Date capturedAt, nimbra::Date now);

// Keeps the decoded last frame of one camera or group current: the stored one first, then every
// one the store saves or removes. Decoding runs on the global thread pool, one at a time, with
// the newest value waiting; a result is dropped when a newer value arrived or the feed is gone.
class LibrarySnapshotFeed : public QObject {
    Q_OBJECT
public:
    LibrarySnapshotFeed(CameraSnapshotStore& store, const QUuid& id, QObject* parent = nullptr);
    ~LibrarySnapshotFeed() override;

    const std::optional<LibraryCameraSnapshot>& snapshot() const { return m_snapshot; }

Q_SIGNALS:
    void snapshotChanged();

private:
    void take(std::optional<CameraSnapshot> value);
    void startDecode();
    void finishDecode(quint64 generation, std::optional<LibraryCameraSnapshot> decoded);

    QUuid m_id;
    bool m_hasLiveValue = false;
    bool m_decoding = false;
    bool m_hasPending = false;
    std::optional<CameraSnapshot> m_pending;
    quint64 m_generation = 0;
    std::optional<LibraryCameraSnapshot> m_snapshot;
};

} // namespace orlentis
