#pragma once

#include "Models/CameraGroupEntry.h"

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace orlentis {

// Whether a mosaic is laid out automatically or after the user's scale edits. Stored as its raw text.
enum class CameraGroupLayoutMode { automatic, custom };

QString rawValue(CameraGroupLayoutMode mode);
std::optional<CameraGroupLayoutMode> cameraGroupLayoutModeFromRawValue(QStringView text);

// A mosaic of cameras. The edit operations are the one place the group's rules hold: tile order,
// tile settings following their camera, and the scale bounds (after a scale edit no tile is larger
// than the group). None of them stamps `updatedAt`; the caller does when it saves.
struct CameraGroupRecord {
    QUuid id;
    QString name;
    CameraGroupLayoutMode layoutMode = CameraGroupLayoutMode::automatic;
    int groupScale = 1;
    QList<CameraGroupEntry> entries;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    // Clamps the group scale; the entries are taken as given.
    static CameraGroupRecord make(const QUuid& id, const QString& name, CameraGroupLayoutMode layoutMode,
                                  std::int64_t groupScale, QList<CameraGroupEntry> entries, nimbra::Date createdAt,
                                  nimbra::Date updatedAt);
    static int clampedScale(std::int64_t scale);

    // Rebuilds the tiles in the order given: a camera keeps its tile (the first one, should it have
    // several), a new camera gets a default tile, cameras not listed lose theirs. A camera listed
    // twice gets one tile, at its first place.
    void setCameraIDs(const QList<QUuid>& cameraIDs);
    // Moves the entry to stand directly before the target; nothing when either is missing.
    void moveEntry(const QUuid& id, const QUuid& before);
    void setGroupScale(std::int64_t scale);
    void setTileScale(std::int64_t scale, const QUuid& entryID);
    void setAudioPlaybackEnabled(bool enabled, const QUuid& entryID);
    void setOrientation(const CameraOrientation& orientation, const QUuid& entryID);
    void resetAutomaticLayout();

    // Library order by name, then identifier.
    static bool alphabeticalOrder(const CameraGroupRecord& a, const CameraGroupRecord& b);

    QJsonObject toJson() const;
    static nimbra::json::Decoded<CameraGroupRecord> fromJson(const QJsonObject& object);

    bool operator==(const CameraGroupRecord&) const = default;

private:
    CameraGroupEntry* entry(const QUuid& entryID);
};

} // namespace orlentis
