#include "Models/CameraGroupRecord.h"

#include "NimbraCore/JsonFieldReader.h"
#include "Models/LibraryNameOrder.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace orlentis {

QString rawValue(CameraGroupLayoutMode mode)
{
    return mode == CameraGroupLayoutMode::custom ? QStringLiteral("custom") : QStringLiteral("automatic");
}

std::optional<CameraGroupLayoutMode> cameraGroupLayoutModeFromRawValue(QStringView text)
{
    if (text == u"automatic")
        return CameraGroupLayoutMode::automatic;
    if (text == u"custom")
        return CameraGroupLayoutMode::custom;
    return std::nullopt;
}

CameraGroupRecord CameraGroupRecord::make(const QUuid& id, const QString& name, CameraGroupLayoutMode layoutMode,
                                          std::int64_t groupScale, QList<CameraGroupEntry> entries,
                                          nimbra::Date createdAt, nimbra::Date updatedAt)
{
    return {id, name, layoutMode, clampedScale(groupScale), std::move(entries), createdAt, updatedAt};
}

int CameraGroupRecord::clampedScale(std::int64_t scale)
{
    return static_cast<int>(std::clamp<std::int64_t>(scale, CameraGroupEntry::kMinimumScale, CameraGroupEntry::kMaximumScale));
}

CameraGroupEntry* CameraGroupRecord::entry(const QUuid& entryID)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const CameraGroupEntry& e) { return e.id == entryID; });
    return found == entries.end() ? nullptr : &*found;
}

void CameraGroupRecord::setCameraIDs(const QList<QUuid>& cameraIDs)
{
    // Stored or synchronised groups may repeat a camera: its first tile is the one that stays.
    QHash<QUuid, CameraGroupEntry> byCamera;
    for (const CameraGroupEntry& e : std::as_const(entries)) {
        if (!byCamera.contains(e.cameraID))
            byCamera.insert(e.cameraID, e);
    }
    QList<CameraGroupEntry> rebuilt;
    QSet<QUuid> placed;
    for (const QUuid& cameraID : cameraIDs) {
        if (placed.contains(cameraID))
            continue;
        placed.insert(cameraID);
        const auto existing = byCamera.constFind(cameraID);
        rebuilt.append(existing != byCamera.constEnd() ? *existing : CameraGroupEntry::make(QUuid::createUuid(), cameraID));
    }
    entries = std::move(rebuilt);
}

void CameraGroupRecord::moveEntry(const QUuid& id, const QUuid& before)
{
    if (id == before)
        return;
    const auto position = [this](const QUuid& entryID) -> qsizetype {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).id == entryID)
                return i;
        }
        return -1;
    };
    const qsizetype from = position(id);
    const qsizetype to = position(before);
    if (from < 0 || to < 0)
        return;
    const CameraGroupEntry moved = entries.takeAt(from);
    entries.insert(from < to ? to - 1 : to, moved);
}

void CameraGroupRecord::setGroupScale(std::int64_t scale)
{
    layoutMode = CameraGroupLayoutMode::custom;
    groupScale = clampedScale(scale);
    for (CameraGroupEntry& e : entries)
        e.tileScale = std::min(e.tileScale, groupScale);
}

void CameraGroupRecord::setTileScale(std::int64_t scale, const QUuid& entryID)
{
    CameraGroupEntry* target = entry(entryID);
    if (!target)
        return;
    layoutMode = CameraGroupLayoutMode::custom;
    target->tileScale = static_cast<int>(std::clamp<std::int64_t>(scale, CameraGroupEntry::kMinimumScale, clampedScale(groupScale)));
}

void CameraGroupRecord::setAudioPlaybackEnabled(bool enabled, const QUuid& entryID)
{
    if (CameraGroupEntry* target = entry(entryID))
        target->audioPlaybackEnabled = enabled;
}

void CameraGroupRecord::setOrientation(const CameraOrientation& orientation, const QUuid& entryID)
{
    if (CameraGroupEntry* target = entry(entryID))
        target->orientation = orientation;
}

void CameraGroupRecord::resetAutomaticLayout()
{
    layoutMode = CameraGroupLayoutMode::automatic;
    groupScale = 1;
    for (CameraGroupEntry& e : entries)
        e.tileScale = 1;
}

bool CameraGroupRecord::alphabeticalOrder(const CameraGroupRecord& a, const CameraGroupRecord& b)
{
    return libraryNamePrecedes(a.name, a.id, b.name, b.id);
}

QJsonObject CameraGroupRecord::toJson() const
{
    QJsonArray entryArray;
    for (const CameraGroupEntry& e : entries)
        entryArray.append(e.toJson());
    return QJsonObject{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("layoutMode"), rawValue(layoutMode)},
                       {QStringLiteral("groupScale"), groupScale},
                       {QStringLiteral("entries"), entryArray},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
}

nimbra::json::Decoded<CameraGroupRecord> CameraGroupRecord::fromJson(const QJsonObject& object)
{
    CameraGroupRecord group;
    std::int64_t groupScale = 1;
    std::optional<QJsonArray> entryArray;
    std::optional<nimbra::Date> createdAt;
    std::optional<nimbra::Date> updatedAt;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", group.id);
    reader.required(u"name", group.name);
    reader.defaulted(u"layoutMode", group.layoutMode, cameraGroupLayoutModeFromRawValue);
    reader.defaulted(u"groupScale", groupScale);
    reader.optional(u"entries", entryArray);
    reader.optional(u"createdAt", createdAt);
    reader.optional(u"updatedAt", updatedAt);
    if (!reader.ok())
        return std::unexpected(*reader.error());
    for (qsizetype i = 0; entryArray && i < entryArray->size(); ++i) {
        const QJsonValue value = entryArray->at(i);
        if (!value.isObject())
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), i), u"entries"));
        auto entry = CameraGroupEntry::fromJson(value.toObject());
        if (!entry)
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(entry.error(), i), u"entries"));
        group.entries.append(*entry);
    }
    group.groupScale = clampedScale(groupScale);
    group.createdAt = createdAt.value_or(nimbra::Date::now());
    group.updatedAt = updatedAt.value_or(group.createdAt);
    return group;
}

} // namespace orlentis
