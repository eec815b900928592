#include "CameraPersistence/LostRecordEvidence.h"

#include "NimbraCore/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orlentis {

namespace {

const QString kSpacePrefix = QStringLiteral("Orlentis.space.");
const QString kLocalPrefix = QStringLiteral("Orlentis.local.");
const QString kCameraPrefix = QStringLiteral("Orlentis.camera.");
const QString kCameraList = QStringLiteral(".camera.records.v1");
const QString kSpaceList = QStringLiteral("Orlentis.spaces.v1");
constexpr qsizetype kUuidLength = 36;
// The lists of a Space a library of any size has, by the end of their key.
const QStringList kListsOfASpace{QStringLiteral("camera.records.v1"), QStringLiteral("camera.groups.v1"),
                                 QStringLiteral("library.folders.v1"), QStringLiteral("automation.config.v1")};

std::optional<QJsonValue> stored(const DefaultsDatabase& defaults, const QString& key)
{
    const auto value = defaults.read(key);
    if (!value || !*value)
        return std::nullopt;
    auto json = nimbra::json::parse((*value)->bytes);
    if (!json)
        return std::nullopt;
    return *json;
}

QUuid uuid(const QJsonValue& value)
{
    return value.isString() ? QUuid::fromString(value.toString()) : QUuid();
}

// The UUID that follows `prefix` in `key` when a '.' ends it; null otherwise.
QUuid idAfter(const QString& key, const QString& prefix)
{
    if (!key.startsWith(prefix) || key.size() <= prefix.size() + kUuidLength || key[prefix.size() + kUuidLength] != u'.')
        return {};
    return QUuid::fromString(QStringView(key).mid(prefix.size(), kUuidLength));
}

QString spaceText(const QString& key, const QString& prefix)
{
    return idAfter(key, prefix).isNull() ? QString() : key.mid(prefix.size(), kUuidLength);
}

// Maps keyed by identifiers are stored as one array alternating the UUID text and the value.
void addMapKeys(const std::optional<QJsonValue>& map, QSet<QUuid>& into)
{
    if (!map || !map->isArray())
        return;
    const QJsonArray array = map->toArray();
    for (qsizetype index = 0; index + 1 < array.size(); index += 2) {
        if (const QUuid id = uuid(array.at(index)); !id.isNull())
            into.insert(id);
    }
}

QSet<QUuid> listedCameras(const DefaultsDatabase& defaults, const QString& listKey)
{
    const auto list = stored(defaults, listKey);
    if (!list || !list->isArray())
        return {};
    QList<QJsonValue> elements;
    for (const QJsonValue element : list->toArray())
        elements.append(element);
    return LostRecordEvidence::elementIDs(elements);
}

} // namespace

QSet<QUuid> LostRecordEvidence::elementIDs(const QList<QJsonValue>& elements)
{
    QSet<QUuid> ids;
    for (const QJsonValue& element : elements) {
        if (const QUuid id = uuid(element.toObject().value(QStringLiteral("id"))); !id.isNull())
            ids.insert(id);
    }
    return ids;
}

QSet<QUuid> LostRecordEvidence::camerasNamedFor(const DefaultsDatabase& defaults, const QString& listKey)
{
    QSet<QUuid> named;
    if (!listKey.endsWith(kCameraList))
        return named;
    const QString space = spaceText(listKey, kSpacePrefix);
    const auto keys = defaults.keys(QStringLiteral("Orlentis."));
    if (!keys)
        return named;
    if (!space.isEmpty()) {
        const QString shared = kSpacePrefix + space + u'.';
        if (const auto groups = stored(defaults, shared + QStringLiteral("camera.groups.v1")); groups && groups->isArray()) {
            for (const QJsonValue group : groups->toArray()) {
                for (const QJsonValue entry : group.toObject().value(QStringLiteral("entries")).toArray()) {
                    if (const QUuid id = uuid(entry.toObject().value(QStringLiteral("cameraID"))); !id.isNull())
                        named.insert(id);
                }
            }
        }
        if (const auto folders = stored(defaults, shared + QStringLiteral("library.folders.v1")))
            addMapKeys(folders->toObject().value(QStringLiteral("cameras")), named);
        addMapKeys(stored(defaults, kLocalPrefix + space + QStringLiteral(".camera.videoSizes.v1")), named);
        // Rules outlive a deleted camera, so only the sets a deletion clears count.
        if (const auto automation = stored(defaults, shared + QStringLiteral("automation.config.v1"))) {
            for (const QString& set : {QStringLiteral("monitoredCameraIDs"), QStringLiteral("deviceWideCameraIDs")}) {
                for (const QJsonValue id : automation->toObject().value(set).toArray()) {
                    if (const QUuid camera = uuid(id); !camera.isNull())
                        named.insert(camera);
                }
            }
        }
    }
    // A camera's own rows are the device's, not a Space's: they count for this list unless another
    // Space's camera list holds that camera.
    QSet<QUuid> ownRows;
    QSet<QUuid> elsewhere;
    for (const QString& key : *keys) {
        if (const QUuid id = idAfter(key, kCameraPrefix); !id.isNull())
            ownRows.insert(id);
        else if (key != listKey && key.endsWith(kCameraList))
            elsewhere.unite(listedCameras(defaults, key));
    }
    named.unite(ownRows.subtract(elsewhere));
    return named;
}

QStringList LostRecordEvidence::lostLists(const DefaultsDatabase& defaults)
{
    QStringList lost;
    const auto keys = defaults.keys(QStringLiteral("Orlentis."));
    if (!keys)
        return lost;
    QStringList spaces;
    bool spaceRows = false;
    for (const QString& key : *keys) {
        for (const QString& prefix : {kSpacePrefix, kLocalPrefix}) {
            if (const QString space = spaceText(key, prefix); !space.isEmpty()) {
                spaceRows = true;
                if (!spaces.contains(space))
                    spaces.append(space);
            }
        }
    }
    if (spaceRows && !keys->contains(kSpaceList))
        lost.append(kSpaceList);
    if (const auto listed = stored(defaults, kSpaceList); listed && listed->isArray()) {
        for (const QJsonValue entry : listed->toArray()) {
            if (const QString space = entry.toObject().value(QStringLiteral("id")).toString(); !space.isEmpty() && !spaces.contains(space))
                spaces.append(space);
        }
    }
    QSet<QUuid> listed;
    for (const QString& key : *keys) {
        if (key.endsWith(kCameraList))
            listed.unite(listedCameras(defaults, key));
    }
    bool named = false;
    for (const QString& space : spaces) {
        const QString listKey = kSpacePrefix + space + kCameraList;
        if (keys->contains(listKey))
            continue;
        if (!camerasNamedFor(defaults, listKey).subtract(listed).isEmpty()) {
            lost.append(listKey);
            named = true;
        }
    }
    // A Space's lists whose place lies among rows lost with their page, found from the keys of the
    // pages above and beside it. Where that place is not known, nothing is named from it.
    const DefaultsDatabase::Unreadable& unreadable = defaults.unreadable();
    if (!unreadable.lostRanges.isEmpty() && unreadable.rangesKnown()) {
        QStringList placed;
        for (const QString& space : spaces) {
            for (const QString& list : kListsOfASpace)
                placed.append(kSpacePrefix + space + u'.' + list);
        }
        placed.append(kSpaceList);
        for (const QString& key : std::as_const(placed)) {
            if (!keys->contains(key) && !lost.contains(key) && unreadable.mayHaveLost(key.toUtf8()))
                lost.append(key);
        }
    }
    // Cameras with rows of their own where no Space is left to hold them.
    if (!named && spaces.isEmpty() && !camerasNamedFor(defaults, kSpacePrefix + QStringLiteral("?") + kCameraList).subtract(listed).isEmpty())
        lost.append(QStringLiteral("Orlentis") + kCameraList);
    return lost;
}

} // namespace orlentis
