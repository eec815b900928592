#include "CameraPersistence/LibraryFolderCatalog.h"

#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "Models/LibraryNameOrder.h"
#include "NimbraCore/UnicodeText.h"

#include <algorithm>

namespace orlentis {

namespace {

LibraryFolderError failure(LibraryFolderError::Kind kind)
{
    return LibraryFolderError{kind, std::nullopt};
}

} // namespace

LibraryFolderCatalog::LibraryFolderCatalog(SpaceStore store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_state(m_store.valueSynchronously(LibraryKeys::libraryFolders(), SpaceTier::shared))
{
}

LibraryFolderCatalog::~LibraryFolderCatalog() = default;

void LibraryFolderCatalog::rebind(const SpaceStore& store)
{
    if (!m_generations.rebind(m_store, store))
        return;
    publish(m_store.valueSynchronously(LibraryKeys::libraryFolders(), SpaceTier::shared));
    m_logger.info(QStringLiteral("Rebound to space=%1 with %2 folder(s)")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_state.folders.size()));
}

QFuture<void> LibraryFolderCatalog::load()
{
    // A load that a commit overtakes reads again, so it publishes what the commit wrote.
    return m_generations.load(
        this, m_queue,
        [store = m_store] { return store.valueSynchronously(LibraryKeys::libraryFolders(), SpaceTier::shared); },
        [this](auto state) {
            publish(std::move(state));
            m_logger.info(QStringLiteral("Loaded %1 folder(s)").arg(m_state.folders.size()));
        });
}

void LibraryFolderCatalog::publish(LibraryFolderState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

std::optional<LibraryFolder> LibraryFolderCatalog::folder(const std::optional<QUuid>& id) const
{
    if (!id)
        return std::nullopt;
    for (const LibraryFolder& folder : m_state.folders) {
        if (folder.id == *id)
            return folder;
    }
    return std::nullopt;
}

QList<LibraryFolder> LibraryFolderCatalog::children(const std::optional<QUuid>& parentID, LibraryItemKind kind) const
{
    QList<LibraryFolder> children;
    for (const LibraryFolder& folder : m_state.folders) {
        if (folder.parentID == parentID && folder.kind == kind)
            children.append(folder);
    }
    std::sort(children.begin(), children.end(), [](const LibraryFolder& a, const LibraryFolder& b) {
        return libraryNamePrecedes(a.name, a.id, b.name, b.id);
    });
    return children;
}

std::optional<QUuid> LibraryFolderCatalog::folderID(const QUuid& itemID, LibraryItemKind kind) const
{
    const auto& placements = m_state.placements(kind);
    const auto placement = placements.constFind(itemID);
    if (placement == placements.cend())
        return std::nullopt;
    const auto holder = folder(*placement);
    if (!holder || holder->kind != kind)
        return std::nullopt;
    return holder->id;
}

QList<LibraryFolder> LibraryFolderCatalog::ancestors(const std::optional<QUuid>& id) const
{
    QList<LibraryFolder> chain;
    QSet<QUuid> visited;
    std::optional<QUuid> next = id;
    while (const auto current = folder(next)) {
        if (visited.contains(current->id))
            break; // a parent cycle in stored data
        visited.insert(current->id);
        chain.prepend(*current);
        next = current->parentID;
    }
    return chain;
}

bool LibraryFolderCatalog::contains(const QUuid& itemID, LibraryItemKind kind, const std::optional<QUuid>& folderID,
                                    bool recursively) const
{
    const std::optional<QUuid> holder = this->folderID(itemID, kind);
    if (holder == folderID)
        return true;
    if (!recursively)
        return false;
    if (!folderID)
        return true;
    const QList<LibraryFolder> chain = ancestors(holder);
    return std::any_of(chain.cbegin(), chain.cend(), [&](const auto& folder) { return folder.id == *folderID; });
}

bool LibraryFolderCatalog::canMove(const QUuid& folderID, const std::optional<QUuid>& destination) const
{
    const auto moved = folder(folderID);
    if (!moved)
        return false;
    if (!destination)
        return true;
    const auto target = folder(destination);
    if (!target || target->kind != moved->kind)
        return false;
    const QList<LibraryFolder> chain = ancestors(destination);
    return std::none_of(chain.cbegin(), chain.cend(), [&](const auto& folder) { return folder.id == folderID; });
}

bool LibraryFolderCatalog::isEmpty(const QUuid& folderID, const QSet<QUuid>& cameraIDs,
                                   const QSet<QUuid>& groupIDs) const
{
    if (std::any_of(m_state.folders.cbegin(), m_state.folders.cend(),
                    [&](const LibraryFolder& folder) { return folder.parentID == folderID; }))
        return false;
    for (const QUuid& camera : cameraIDs) {
        if (this->folderID(camera, LibraryItemKind::cameras) == folderID)
            return false;
    }
    for (const QUuid& group : groupIDs) {
        if (this->folderID(group, LibraryItemKind::groups) == folderID)
            return false;
    }
    return true;
}

LibraryFolderCatalog::Result<QString> LibraryFolderCatalog::checkedName(const QString& name) const
{
    const QString trimmed = nimbra::trimmedText(name);
    if (trimmed.isEmpty())
        return std::unexpected(failure(LibraryFolderError::Kind::emptyName));
    return trimmed;
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::checkDestination(const std::optional<QUuid>& destination,
                                                                           LibraryItemKind kind) const
{
    if (!destination)
        return {};
    const auto target = folder(destination);
    if (!target || target->kind != kind)
        return std::unexpected(failure(LibraryFolderError::Kind::invalidDestination));
    return {};
}

LibraryFolderCatalog::Result<LibraryFolder> LibraryFolderCatalog::create(const QString& name, LibraryItemKind kind,
                                                                         const std::optional<QUuid>& parentID)
{
    if (auto destination = checkDestination(parentID, kind); !destination)
        return std::unexpected(destination.error());
    const auto trimmed = checkedName(name);
    if (!trimmed)
        return std::unexpected(trimmed.error());
    const LibraryFolder folder{QUuid::createUuid(), *trimmed, kind, parentID};
    LibraryFolderState state = m_state;
    state.folders.append(folder);
    if (auto committed = commit(std::move(state)); !committed)
        return std::unexpected(committed.error());
    return folder;
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::rename(const QUuid& folderID, const QString& name)
{
    LibraryFolderState state = m_state;
    const auto folder = std::find_if(state.folders.begin(), state.folders.end(),
                                     [&](const LibraryFolder& candidate) { return candidate.id == folderID; });
    if (folder == state.folders.end())
        return std::unexpected(failure(LibraryFolderError::Kind::missingFolder));
    const auto trimmed = checkedName(name);
    if (!trimmed)
        return std::unexpected(trimmed.error());
    folder->name = *trimmed;
    return commit(std::move(state));
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::move(const QSet<QUuid>& itemIDs, LibraryItemKind kind,
                                                              const std::optional<QUuid>& destination)
{
    if (auto checked = checkDestination(destination, kind); !checked)
        return checked;
    LibraryFolderState state = m_state;
    auto& placements = state.placements(kind);
    for (const QUuid& item : itemIDs) {
        if (destination)
            placements.insert(item, *destination);
        else
            placements.remove(item);
    }
    return commit(std::move(state));
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::move(const QUuid& folderID,
                                                              const std::optional<QUuid>& destination)
{
    if (!canMove(folderID, destination))
        return std::unexpected(failure(LibraryFolderError::Kind::invalidDestination));
    LibraryFolderState state = m_state;
    for (LibraryFolder& folder : state.folders) {
        if (folder.id == folderID) {
            folder.parentID = destination;
            break;
        }
    }
    return commit(std::move(state));
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::deleteFolder(const QUuid& folderID,
                                                                      const QSet<QUuid>& cameraIDs,
                                                                      const QSet<QUuid>& groupIDs)
{
    if (!folder(folderID))
        return std::unexpected(failure(LibraryFolderError::Kind::missingFolder));
    if (!isEmpty(folderID, cameraIDs, groupIDs))
        return std::unexpected(failure(LibraryFolderError::Kind::notEmpty));
    LibraryFolderState state = m_state;
    state.folders.removeIf([&](const LibraryFolder& folder) { return folder.id == folderID; });
    for (auto* placements : {&state.cameras, &state.groups})
        placements->removeIf([&](const auto& placement) { return placement.value() == folderID; });
    return commit(std::move(state));
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::remove(const QUuid& itemID, LibraryItemKind kind)
{
    if (!m_state.placements(kind).contains(itemID))
        return {};
    LibraryFolderState state = m_state;
    state.placements(kind).remove(itemID);
    return commit(std::move(state));
}

LibraryFolderCatalog::Result<void> LibraryFolderCatalog::commit(LibraryFolderState state)
{
    std::expected<void, StoreError> written = std::unexpected(StoreError::managedSpaceReadOnly());
    if (ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID))
        written = m_store.setSynchronously(state, LibraryKeys::libraryFolders(), SpaceTier::shared);
    if (!written) {
        m_generations.setLastError(written.error());
        return std::unexpected(LibraryFolderError::store(written.error()));
    }
    m_generations.edited();
    m_generations.setLastError(std::nullopt);
    publish(std::move(state));
    return {};
}

} // namespace orlentis
