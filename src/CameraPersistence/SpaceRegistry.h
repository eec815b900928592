#pragma once

#include "CameraPersistence/SpaceEntry.h"
#include "CameraPersistence/SpaceRegistryError.h"
#include "CameraPersistence/SpaceStore.h"
#include "NimbraCore/NimbraLogger.h"

#include <QObject>

#include <expected>
#include <memory>
#include <optional>

namespace orlentis {

// The Spaces of this device and the active one. Opened once at start-up (which runs the store
// migration); lives on the main thread. There is always at least one Space, and the active
// identifier always names one of them.
class SpaceRegistry : public QObject {
    Q_OBJECT

public:
    static constexpr std::int64_t schemaVersion = 2;
    static inline const QString defaultDisplayName = QStringLiteral("Home");

    SpaceRegistry(std::shared_ptr<OfflineDefaultsStore> store, const std::optional<QString>& deviceID,
                  const std::optional<QString>& accountID, QObject* parent = nullptr);

    const QList<SpaceEntry>& spaces() const { return m_spaces; }
    const SpaceID& activeSpaceID() const { return m_activeSpaceID; }
    std::optional<SpaceEntry> activeSpace() const { return space(m_activeSpaceID); }
    std::optional<SpaceEntry> space(const SpaceID& spaceID) const;

    // A new view each time: it does not follow later activations.
    SpaceStore activeStore() const { return store(m_activeSpaceID); }
    SpaceStore store(const SpaceID& spaceID) const { return SpaceStore{m_store, spaceID}; }

    // A change the store could not keep is undone and reported; nothing is published for it.
    std::expected<SpaceEntry, SpaceRegistryError> create(const QString& displayName);
    std::expected<void, SpaceRegistryError> rename(const SpaceID& spaceID, const QString& displayName);
    std::expected<void, SpaceRegistryError> activate(const SpaceID& spaceID);
    // Removes the Space and every key under its shared and local prefixes, and nothing else.
    std::expected<void, SpaceRegistryError> deleteSpace(const SpaceID& spaceID);

Q_SIGNALS:
    void spacesChanged();
    void activeSpaceIDChanged();

private:
    std::expected<void, SpaceRegistryError> saveSpaces();
    std::expected<void, SpaceRegistryError> saveActiveSpace();

    QList<SpaceEntry> m_spaces;
    SpaceID m_activeSpaceID;
    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::optional<SpaceDeviceID> m_deviceID;
    nimbra::NimbraLogger m_logger;
};

} // namespace orlentis
