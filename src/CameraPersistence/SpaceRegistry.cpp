#include "CameraPersistence/SpaceRegistry.h"

#include "CameraPersistence/StoreMigrator.h"
#include "NimbraCore/UnicodeText.h"

namespace orlentis {

SpaceRegistry::SpaceRegistry(std::shared_ptr<OfflineDefaultsStore> store, const std::optional<QString>& deviceID,
                             const std::optional<QString>& accountID, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_logger(QStringLiteral("Spaces"))
{
    if (deviceID)
        m_deviceID = SpaceDeviceID(*deviceID);
    const auto registry = StoreMigrator(m_store, m_deviceID, accountID).run();
    m_spaces = registry.spaces;
    m_activeSpaceID = registry.activeSpaceID;
    m_logger.info(QStringLiteral("Spaces loaded count=%1 active=").arg(m_spaces.size()) + m_activeSpaceID.rawValue);
}

std::optional<SpaceEntry> SpaceRegistry::space(const SpaceID& spaceID) const
{
    for (const SpaceEntry& entry : m_spaces) {
        if (entry.id == spaceID)
            return entry;
    }
    return std::nullopt;
}

SpaceEntry SpaceRegistry::create(const QString& displayName)
{
    SpaceEntry entry;
    entry.id = SpaceID::make();
    entry.displayName = nimbra::nonBlankTrimmed(displayName).value_or(defaultDisplayName);
    entry.creatorDeviceID = m_deviceID;
    entry.createdAt = nimbra::Date::now();
    entry.schemaVersion = schemaVersion;
    m_spaces.append(entry);
    saveSpaces();
    Q_EMIT spacesChanged();
    m_logger.info(QStringLiteral("Created space id=") + entry.id.rawValue + QStringLiteral(" name=") + entry.displayName);
    return entry;
}

std::expected<void, SpaceRegistryError> SpaceRegistry::rename(const SpaceID& spaceID, const QString& displayName)
{
    const auto it = std::find_if(m_spaces.begin(), m_spaces.end(), [&](const SpaceEntry& entry) { return entry.id == spaceID; });
    if (it == m_spaces.end())
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace});
    const auto name = nimbra::nonBlankTrimmed(displayName);
    if (!name)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::emptyName});
    it->displayName = *name;
    saveSpaces();
    Q_EMIT spacesChanged();
    return {};
}

std::expected<void, SpaceRegistryError> SpaceRegistry::activate(const SpaceID& spaceID)
{
    if (!space(spaceID))
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace});
    if (spaceID == m_activeSpaceID)
        return {};
    m_activeSpaceID = spaceID;
    saveActiveSpace();
    Q_EMIT activeSpaceIDChanged();
    m_logger.info(QStringLiteral("Activated space id=") + spaceID.rawValue);
    return {};
}

std::expected<void, SpaceRegistryError> SpaceRegistry::deleteSpace(const SpaceID& spaceID)
{
    if (!space(spaceID))
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace});
    if (spaceID == m_activeSpaceID)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::activeSpace});
    if (m_spaces.size() < 2)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::lastSpace});
    m_spaces.removeIf([&](const SpaceEntry& entry) { return entry.id == spaceID; });
    saveSpaces();
    Q_EMIT spacesChanged();

    // Entries are UUID-shaped, so these prefixes cover this Space's keys and no other Space's.
    qsizetype removed = 0;
    const auto cleared = m_store->transact([&](OfflineDefaultsStore::Transaction& transaction) -> std::expected<void, StoreError> {
        for (const QString& prefix : {SpaceStore::sharedPrefix(spaceID), SpaceStore::localPrefix(spaceID)}) {
            for (const QString& key : transaction.keys(prefix)) {
                transaction.removeRaw(key);
                ++removed;
            }
        }
        return {};
    });
    if (!cleared)
        m_logger.error(QStringLiteral("Failed to remove the keys of space id=") + spaceID.rawValue + QStringLiteral(": ")
                       + cleared.error().errorInfo().safeLogDescription());
    else
        m_logger.info(QStringLiteral("Deleted space id=") + spaceID.rawValue + QStringLiteral(" keysRemoved=%1").arg(removed));
    return {};
}

void SpaceRegistry::saveSpaces()
{
    if (auto saved = m_store->setSynchronously(m_spaces, SpaceEntry::listKey()); !saved)
        m_logger.error(QStringLiteral("Failed to save the Space registry: ") + saved.error().errorInfo().safeLogDescription());
}

void SpaceRegistry::saveActiveSpace()
{
    if (auto saved = m_store->setSynchronously(std::optional<SpaceID>(m_activeSpaceID), SpaceEntry::activeKey()); !saved)
        m_logger.error(QStringLiteral("Failed to save the active Space: ") + saved.error().errorInfo().safeLogDescription());
}

} // namespace orlentis
