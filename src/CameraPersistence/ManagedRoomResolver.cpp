#include "CameraPersistence/ManagedRoomResolver.h"

#include "CameraPersistence/ManagedConfigurationError.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/UnicodeText.h"

#include <QJsonArray>

namespace orlentis {

std::optional<QString> ManagedRoomMatch::resultCode() const
{
    switch (kind) {
    case Kind::selected: return std::nullopt;
    case Kind::notFound: return QStringLiteral("group-not-found");
    case Kind::empty: return QStringLiteral("group-empty");
    }
    return std::nullopt;
}

ManagedRoomMatch ManagedRoomResolver::resolve(const QString& autoStartGroup, const QString& room,
                                              const QList<CameraGroupRecord>& groups)
{
    const QString group = nimbra::trimmedText(autoStartGroup);
    const QString key = ManagedGroupName::canonical(group.isEmpty() ? nimbra::trimmedText(room) : group);
    if (key.isEmpty())
        return ManagedRoomMatch::empty();
    std::optional<QUuid> match;
    for (const auto& candidate : groups) {
        if (ManagedGroupName::canonical(candidate.name) != key)
            continue;
        if (match)
            return ManagedRoomMatch::notFound();
        match = candidate.id;
    }
    return match ? ManagedRoomMatch::selected(*match) : ManagedRoomMatch::notFound();
}

QList<CameraGroupRecord> ManagedRoomResolver::groups(const SpaceConfigurationSnapshot& snapshot)
{
    const auto data = snapshot.data(ManagedSnapshotRegistry::cameraGroups());
    if (!data)
        return {};
    auto value = nimbra::json::parse(*data);
    if (!value || !value->isArray())
        return {};
    QList<CameraGroupRecord> groups;
    for (const QJsonValue& element : value->toArray()) {
        if (!element.isObject())
            return {};
        auto group = CameraGroupRecord::fromJson(element.toObject());
        if (!group)
            return {};
        groups.append(std::move(*group));
    }
    return groups;
}

} // namespace orlentis
