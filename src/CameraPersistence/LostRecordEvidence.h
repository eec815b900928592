#pragma once

#include "Platform/DefaultsDatabase.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace orlentis {

// What the other rows of a settings file say about a list it no longer holds whole. Each camera has
// rows of its own keyed by its id, and a Space's groups, folders and video sizes name its cameras;
// the Spaces' own rows name the Spaces. Read so that a damage can be said in counts, never guessed.
class LostRecordEvidence {
public:
    // The cameras that rows other than the camera list under `listKey` name for it (a Space's
    // "Orlentis.space.<id>.camera.records.v1"): its groups' members, its folders' cameras, its video
    // sizes, the cameras its automations monitor, and the cameras with rows of their own that no other Space's camera list holds.
    // Empty for any other key.
    static QSet<QUuid> camerasNamedFor(const DefaultsDatabase& defaults, const QString& listKey);

    // The keys of the lists whose row is missing though other rows show they existed: a Space's
    // camera list where cameras are named for it (or cameras have rows of their own that no camera
    // list holds), the list of Spaces where settings stand under a Space it cannot name, and a
    // Space's lists whose key lies among the rows lost with a page (Unreadable::lostRanges).
    static QStringList lostLists(const DefaultsDatabase& defaults);

    // The id of each element of a list that is an object with a UUID "id".
    static QSet<QUuid> elementIDs(const QList<QJsonValue>& elements);
};

} // namespace orlentis
