#pragma once

#include "CameraPersistence/LibraryFolderError.h"
#include "Models/LibraryFolder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;
class QWidget;

namespace orlentis {

class LibraryFolderCatalog;

// What a library drag carries: a camera, a group or a folder (with the folder's own kind).
struct LibraryDragItem {
    // Our own type only; drops of it are taken from this process alone (LibraryDropTarget).
    static constexpr const char* kMimeType = "application/x-orlentis-library-item";
    // A payload is one small object; anything larger is not ours.
    static constexpr qsizetype kMaximumPayloadBytes = 4096;

    QUuid recordID;
    LibraryItemKind kind = LibraryItemKind::cameras;
    bool isFolder = false;

    // {"isFolder":…,"kind":"cameras"|"groups","recordID":"<UPPER-CASE UUID>"}
    QByteArray toJson() const;
    // Strict: at most 4 KB, one JSON object, "recordID" a UUID string, "kind" a known kind,
    // "isFolder" a boolean; other keys are ignored. Anything else yields nothing.
    static std::optional<LibraryDragItem> fromJson(const QByteArray& payload);

    // Mime data holding only our type.
    QMimeData* makeMimeData() const;
    // The items of mime data: none when it lacks our type or its payload is malformed.
    static QList<LibraryDragItem> items(const QMimeData* data);

    bool operator==(const LibraryDragItem&) const = default;
};

// One folder card as a drop destination (never the top level).
struct LibraryFolderDrop {
    QUuid destinationID;
    LibraryFolderCatalog* folders = nullptr;
    // The library's cameras and groups, to refuse an item deleted while it was dragged.
    QSet<QUuid> cameraIDs;
    QSet<QUuid> groupIDs;

    bool canAccept(const QList<LibraryDragItem>& items) const;
    // False (and no change) when refused; the catalog's error when it refuses or cannot save.
    std::expected<bool, LibraryFolderError> perform(const QList<LibraryDragItem>& items) const;
};

// Makes a widget a drop target for library items: highlights it while an acceptable drag from
// this process hovers and moves the item at the drop. The widget paints the highlight itself
// from `isTargeted` (connect `targetedChanged` to its update()).
class LibraryDropTarget : public QObject {
    Q_OBJECT
public:
    LibraryDropTarget(QWidget* widget, LibraryFolderDrop drop,
                      std::function<void(const LibraryFolderError&)> onError);

    bool isTargeted() const { return m_isTargeted; }
    void setDrop(LibraryFolderDrop drop) { m_drop = std::move(drop); }

    // Whether a drop event comes from a drag of this process: by default, whether Qt knows its
    // source widget (a drag of another application has none). Tests replace it.
    static void setLocalDragPredicate(std::function<bool(const QDropEvent*)> predicate);

Q_SIGNALS:
    void targetedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<LibraryDragItem> acceptableItems(const QDropEvent* event) const;
    void setTargeted(bool targeted);

    LibraryFolderDrop m_drop;
    std::function<void(const LibraryFolderError&)> m_onError;
    bool m_isTargeted = false;
};

} // namespace orlentis
