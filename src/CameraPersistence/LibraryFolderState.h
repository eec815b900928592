#pragma once

#include "Models/LibraryFolder.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QUuid>

namespace orlentis {

// The folder tree of one Space and where its cameras and groups are placed; an item without a
// placement lies at the root. Stored as one object whose placement maps are flat arrays
// alternating item and folder identifier. Read as a whole: any unreadable part fails it all.
struct LibraryFolderState {
    QList<LibraryFolder> folders; // creation order
    QMap<QUuid, QUuid> cameras;   // camera -> folder
    QMap<QUuid, QUuid> groups;    // group -> folder

    QMap<QUuid, QUuid>& placements(LibraryItemKind kind) { return kind == LibraryItemKind::groups ? groups : cameras; }
    const QMap<QUuid, QUuid>& placements(LibraryItemKind kind) const
    {
        return kind == LibraryItemKind::groups ? groups : cameras;
    }

    QJsonObject toJson() const;
    static nimbra::json::Decoded<LibraryFolderState> fromJson(const QJsonObject& object);

    bool operator==(const LibraryFolderState&) const = default;
};

} // namespace orlentis
