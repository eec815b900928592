#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "Models/SpaceID.h"
#include "NimbraCore/Date.h"

namespace orlentis {

// Where the applied configuration came from, for settings to show.
struct SpaceConfigurationOrigin {
    SpaceID spaceID;
    QString senderName;
    nimbra::Date receivedAt;
    QString fingerprint; // the applied snapshot's fingerprint token

    static OfflineDefaultsKey<std::optional<SpaceConfigurationOrigin>> key();

    static std::optional<SpaceConfigurationOrigin> load(OfflineDefaultsStore& store);
    std::expected<void, StoreError> save(OfflineDefaultsStore& store) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<SpaceConfigurationOrigin> fromJson(const QJsonObject& object);
    bool operator==(const SpaceConfigurationOrigin&) const = default;
};

} // namespace orlentis
