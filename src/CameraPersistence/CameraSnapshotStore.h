#pragma once

#include "Models/CameraSnapshot.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// The last picture of each camera (or composed picture of each group) as one binary
// property-list file "<ID>.snapshot" in a caches folder. Every file operation runs on the store's
// own serial queue, in the order called; changes are announced by `snapshotChanged`, emitted on
// that queue (receivers in other threads get it queued). Nothing is cached in memory.
class CameraSnapshotStore : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaximumJpegBytes = 524'288;

    // An empty directory means the default camera folder. The folder is created on first save.
    explicit CameraSnapshotStore(const QString& directory = QString(), QObject* parent = nullptr);
    ~CameraSnapshotStore() override;

    // Cameras' pictures, in defaultDirectory().
    static CameraSnapshotStore& shared();
    // Groups' composed pictures, in groupsDirectory().
    static CameraSnapshotStore& groups();
    // $XDG_CACHE_HOME/Orlentis/CameraSnapshots (~/.cache when unset or relative).
    static QString defaultDirectory();
    static QString groupsDirectory();

    const QString& directory() const { return m_directory; }
    QString filePath(const QUuid& id) const;

    // The stored picture, read after every save and removal called before; nothing when the file
    // is absent, unreadable or corrupt, or the item was removed. Blocks until the queue has read.
    std::optional<CameraSnapshot> snapshot(const QUuid& id);
    // As snapshot(), without blocking: the first value of an observation, with snapshotChanged
    // bringing every later one.
    QFuture<std::optional<CameraSnapshot>> snapshotAsync(const QUuid& id);

    // Stores the picture unless the item was removed, its JPEG bytes are empty or longer than
    // kMaximumJpegBytes, or the stored picture is as new or newer. Failures are logged.
    void save(const CameraSnapshot& snapshot, const QUuid& id);
    // Deletes the file and refuses the item's pictures from now on, so a late save from a
    // playback that is still stopping cannot bring a deleted camera's picture back.
    void remove(const QUuid& id);
    // Accepts the item's pictures again: it is back in the library (a restore or a sync).
    void reinstate(const QUuid& id);

Q_SIGNALS:
    // A new picture, or none after a removal.
    void snapshotChanged(const QUuid& id, const std::optional<CameraSnapshot>& snapshot);

private:
    // Queue only.
    std::optional<CameraSnapshot> read(const QUuid& id) const;
    void store(const CameraSnapshot& snapshot, const QUuid& id);
    void erase(const QUuid& id);

    QString m_directory;
    nimbra::NimbraLogger m_logger{QStringLiteral("CameraSnapshots")};
    QSet<QUuid> m_removedIDs; // queue only
    // Last, so it is destroyed first: queued work still runs with every other member alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.CameraSnapshotStore")};
};

} // namespace orlentis
