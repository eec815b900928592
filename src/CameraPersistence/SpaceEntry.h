#pragma once

#include "CameraPersistence/OfflineDefaultsKey.h"
#include "Models/SpaceID.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace orlentis {

// One Space of this device, as the Space list "Orlentis.spaces.v1" stores it.
struct SpaceEntry {
    enum class Mode { local };

    SpaceID id;
    QString displayName;
    Mode mode = Mode::local;
    std::optional<SpaceDeviceID> creatorDeviceID;
    nimbra::Date createdAt;
    std::int64_t schemaVersion = 2;

    static OfflineDefaultsKey<QList<SpaceEntry>> listKey();
    static OfflineDefaultsKey<std::optional<SpaceID>> activeKey();

    QJsonObject toJson() const;
    // Lenient where older writers left members out; the identifier must be a UUID text.
    static nimbra::json::Decoded<SpaceEntry> fromJson(const QJsonObject& object);

    bool operator==(const SpaceEntry&) const = default;
};

} // namespace orlentis
