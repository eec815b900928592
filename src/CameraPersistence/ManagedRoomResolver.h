#pragma once

#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "Models/CameraGroupRecord.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace orlentis {

struct ManagedRoomMatch {
    enum class Kind { selected, notFound, empty };
    Kind kind = Kind::empty;
    QUuid groupID; // selected only

    static ManagedRoomMatch selected(const QUuid& id) { return {Kind::selected, id}; }
    static ManagedRoomMatch notFound() { return {Kind::notFound, {}}; }
    static ManagedRoomMatch empty() { return {Kind::empty, {}}; }

    // "group-not-found" or "group-empty"; nothing for a selected group.
    std::optional<QString> resultCode() const;
    bool operator==(const ManagedRoomMatch&) const = default;
};

// The one camera group that the managed auto-start group, or else the room, names. Names match
// regardless of case, surrounding white space and composition; a name that two groups carry
// selects nothing.
struct ManagedRoomResolver {
    static ManagedRoomMatch resolve(const QString& autoStartGroup, const QString& room,
                                    const QList<CameraGroupRecord>& groups);
    // The camera groups of a snapshot; an absent or unreadable entry gives none.
    static QList<CameraGroupRecord> groups(const SpaceConfigurationSnapshot& snapshot);
};

} // namespace orlentis
