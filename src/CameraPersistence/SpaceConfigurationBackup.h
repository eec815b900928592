#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "Models/SpaceID.h"

namespace orlentis {

// The configuration a received snapshot replaced, kept device-wide so the user can put it back.
struct SpaceConfigurationBackup {
    SpaceID spaceID;
    nimbra::Date replacedAt;
    QString replacedBy;
    SpaceConfigurationSnapshot snapshot;

    static OfflineDefaultsKey<std::optional<SpaceConfigurationBackup>> key();

    static std::optional<SpaceConfigurationBackup> load(OfflineDefaultsStore& store);
    std::expected<void, StoreError> save(OfflineDefaultsStore& store) const;
    static std::expected<void, StoreError> remove(OfflineDefaultsStore& store);

    QJsonObject toJson() const;
    static nimbra::json::Decoded<SpaceConfigurationBackup> fromJson(const QJsonObject& object);
    bool operator==(const SpaceConfigurationBackup&) const = default;
};

} // namespace orlentis
