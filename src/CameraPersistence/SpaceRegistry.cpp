#include "CameraPersistence/SpaceRegistry.h"

#include "CameraPersistence/StoreMigrator.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/UnicodeText.h"

#include <utility>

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

std::expected<SpaceEntry, SpaceRegistryError> SpaceRegistry::create(const QString& displayName)
{
    SpaceEntry entry;
    entry.id = SpaceID::make();
    entry.displayName = nimbra::nonBlankTrimmed(displayName).value_or(defaultDisplayName);
    entry.creatorDeviceID = m_deviceID;
    entry.createdAt = nimbra::Date::now();
    entry.schemaVersion = schemaVersion;
    m_spaces.append(entry);
    if (auto saved = saveSpaces(); !saved) {
        m_spaces.removeLast();
        return std::unexpected(saved.error());
    }
    Q_EMIT spacesChanged();
    m_logger.info(QStringLiteral("Created space id=") + entry.id.rawValue + QStringLiteral(" name=") + entry.displayName);
    return entry;
}

std::expected<void, SpaceRegistryError> SpaceRegistry::rename(const SpaceID& spaceID, const QString& displayName)
{
    const auto it = std::find_if(m_spaces.begin(), m_spaces.end(), [&](const SpaceEntry& entry) { return entry.id == spaceID; });
    if (it == m_spaces.end())
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace, std::nullopt});
    const auto name = nimbra::nonBlankTrimmed(displayName);
    if (!name)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::emptyName, std::nullopt});
    const QString previous = std::exchange(it->displayName, *name);
    if (auto saved = saveSpaces(); !saved) {
        it->displayName = previous;
        return saved;
    }
    Q_EMIT spacesChanged();
    return {};
}

std::expected<void, SpaceRegistryError> SpaceRegistry::activate(const SpaceID& spaceID)
{
    if (!space(spaceID))
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace, std::nullopt});
    if (spaceID == m_activeSpaceID)
        return {};
    const SpaceID previous = std::exchange(m_activeSpaceID, spaceID);
    if (auto saved = saveActiveSpace(); !saved) {
        m_activeSpaceID = previous;
        return saved;
    }
    Q_EMIT activeSpaceIDChanged();
    m_logger.info(QStringLiteral("Activated space id=") + spaceID.rawValue);
    return {};
}

std::expected<void, SpaceRegistryError> SpaceRegistry::deleteSpace(const SpaceID& spaceID)
{
    if (!space(spaceID))
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::unknownSpace, std::nullopt});
    if (spaceID == m_activeSpaceID)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::activeSpace, std::nullopt});
    if (m_spaces.size() < 2)
        return std::unexpected(SpaceRegistryError{SpaceRegistryError::Kind::lastSpace, std::nullopt});
    const QList<SpaceEntry> previous = m_spaces;
    m_spaces.removeIf([&](const SpaceEntry& entry) { return entry.id == spaceID; });
    // While the list still names the Space, its keys stay too.
    if (auto saved = saveSpaces(); !saved) {
        m_spaces = previous;
        return saved;
    }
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
                       + AppLog::describe(cleared.error().errorInfo()));
    else
        m_logger.info(QStringLiteral("Deleted space id=") + spaceID.rawValue + QStringLiteral(" keysRemoved=%1").arg(removed));
    return {};
}

std::expected<void, SpaceRegistryError> SpaceRegistry::saveSpaces()
{
    auto saved = m_store->setSynchronously(m_spaces, SpaceEntry::listKey());
    if (saved)
        return {};
    m_logger.error(QStringLiteral("Failed to save the Space registry: ") + AppLog::describe(saved.error().errorInfo()));
    return std::unexpected(SpaceRegistryError::store(saved.error()));
}

std::expected<void, SpaceRegistryError> SpaceRegistry::saveActiveSpace()
{
    auto saved = m_store->setSynchronously(std::optional<SpaceID>(m_activeSpaceID), SpaceEntry::activeKey());
    if (saved)
        return {};
    m_logger.error(QStringLiteral("Failed to save the active Space: ") + AppLog::describe(saved.error().errorInfo()));
    return std::unexpected(SpaceRegistryError::store(saved.error()));
}

} // namespace orlentis
