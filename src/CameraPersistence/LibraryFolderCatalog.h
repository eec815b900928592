#pragma once

#include "CameraPersistence/LibraryFolderError.h"
#include "CameraPersistence/LibraryFolderState.h"
#include "CameraPersistence/CatalogGenerations.h"
#include "CameraPersistence/SpaceStore.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

namespace orlentis {

// The folder tree of the bound Space's library and the placement of its cameras and groups,
// one value in the shared tier. Main thread only. A change is checked, written and only then
// published, so a refused change (a rule of the tree, a managed Space, a failed write) leaves
// the published state as it was; store failures are also published as `lastError`. Stored data
// that breaks the tree's rules is tolerated by every reader: placements in missing folders or
// folders of the other kind count as the root, and parent walks stop at the first repeat.
class LibraryFolderCatalog : public QObject {
    Q_OBJECT
    Q_PROPERTY(orlentis::LibraryFolderState state READ state NOTIFY stateChanged)
    Q_PROPERTY(std::optional<orlentis::StoreError> lastError READ lastError NOTIFY lastErrorChanged)

public:
    template <typename T>
    using Result = std::expected<T, LibraryFolderError>;

    // Reads the Space's folders before returning.
    explicit LibraryFolderCatalog(SpaceStore store, QObject* parent = nullptr);
    ~LibraryFolderCatalog() override;

    const LibraryFolderState& state() const { return m_state; }
    const QList<LibraryFolder>& folders() const { return m_state.folders; }
    const std::optional<StoreError>& lastError() const { return m_generations.lastError(); }
    const SpaceID& spaceID() const { return m_store.spaceID; }

    // Binds to another Space and rereads it at once; the same Space changes nothing.
    void rebind(const SpaceStore& store);
    // Rereads the bound Space off the main thread; finishes once the result is published.
    QFuture<void> load();

    std::optional<LibraryFolder> folder(const std::optional<QUuid>& id) const;
    // Subfolders of `parentID` (none: the root) of the kind, in library order.
    QList<LibraryFolder> children(const std::optional<QUuid>& parentID, LibraryItemKind kind) const;
    // The folder holding the item; none for the root or a placement the tree cannot hold.
    std::optional<QUuid> folderID(const QUuid& itemID, LibraryItemKind kind) const;
    // From the top-most ancestor down to the folder itself; each folder of a cycle once.
    QList<LibraryFolder> ancestors(const std::optional<QUuid>& id) const;
    bool contains(const QUuid& itemID, LibraryItemKind kind, const std::optional<QUuid>& folderID,
                  bool recursively) const;
    bool canMove(const QUuid& folderID, const std::optional<QUuid>& destination) const;
    // No subfolder and none of the given existing items placed in it.
    bool isEmpty(const QUuid& folderID, const QSet<QUuid>& cameraIDs, const QSet<QUuid>& groupIDs) const;

    Result<LibraryFolder> create(const QString& name, LibraryItemKind kind, const std::optional<QUuid>& parentID);
    Result<void> rename(const QUuid& folderID, const QString& name);
    // Places the items (not looked up anywhere) in the folder, or at the root; always written.
    Result<void> move(const QSet<QUuid>& itemIDs, LibraryItemKind kind, const std::optional<QUuid>& destination);
    Result<void> move(const QUuid& folderID, const std::optional<QUuid>& destination);
    // Deletes an empty folder and every placement that names it, of existing items or not.
    Result<void> deleteFolder(const QUuid& folderID, const QSet<QUuid>& cameraIDs, const QSet<QUuid>& groupIDs);
    // Drops the item's placement; an item at the root writes nothing and cannot fail.
    Result<void> remove(const QUuid& itemID, LibraryItemKind kind);

Q_SIGNALS:
    void stateChanged();
    void lastErrorChanged();

private:
    void publish(LibraryFolderState state);
    Result<QString> checkedName(const QString& name) const;
    Result<void> checkDestination(const std::optional<QUuid>& destination, LibraryItemKind kind) const;
    // Writes the whole state and publishes it only when the write succeeded.
    Result<void> commit(LibraryFolderState state);

    SpaceStore m_store;
    nimbra::NimbraLogger m_logger{QStringLiteral("LibraryFolders")};
    LibraryFolderState m_state;
    CatalogGenerations m_generations{[this] { Q_EMIT lastErrorChanged(); }};
    // Last, so it is destroyed first: a queued load still completes with the members alive.
    nimbra::SerialQueue m_queue{QStringLiteral("Orlentis.LibraryFolderCatalog")};
};

} // namespace orlentis
