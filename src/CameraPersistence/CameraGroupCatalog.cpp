#include "CameraPersistence/CameraGroupCatalog.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>

namespace orlentis {

namespace {

QString describeGroup(const CameraGroupRecord& group)
{
    return QStringLiteral("id=%1 cameras=%2 layout=%3 scale=%4")
        .arg(nimbra::uuidText(group.id))
        .arg(group.entries.size())
        .arg(rawValue(group.layoutMode))
        .arg(group.groupScale);
}

} // namespace

CameraGroupCatalog::CameraGroupCatalog(SpaceStore store, CameraSnapshotStore* snapshotStore,
                                       std::shared_ptr<nimbra::WallClock> clock, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_snapshotStore(snapshotStore)
    , m_clock(std::move(clock))
{
    reloadFromStore();
    m_logger.info(QStringLiteral("Initialized with %1 cached camera group record(s) space=%2")
                      .arg(m_groups.size())
                      .arg(m_store.spaceID.rawValue));
}

CameraGroupCatalog::~CameraGroupCatalog() = default;

std::optional<CameraGroupRecord> CameraGroupCatalog::group(const QUuid& id) const
{
    for (const CameraGroupRecord& group : m_groups) {
        if (group.id == id)
            return group;
    }
    return std::nullopt;
}

void CameraGroupCatalog::rebind(const SpaceStore& store)
{
    if (store.spaceID == m_store.spaceID)
        return;
    m_store = store;
    ++m_bindGeneration;
    ++m_editGeneration;
    setLastError(std::nullopt);
    reloadFromStore();
    m_logger.info(QStringLiteral("Rebound to space=%1 with %2 camera group record(s)")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_groups.size()));
}

void CameraGroupCatalog::reloadFromStore()
{
    publishGroups(m_store.arrayValueSynchronously(LibraryKeys::cameraGroupRecords(), SpaceTier::shared));
}

QFuture<void> CameraGroupCatalog::load()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    loadInto(promise);
    return promise->future();
}

void CameraGroupCatalog::loadInto(std::shared_ptr<QPromise<void>> promise)
{
    const std::uint64_t bind = m_bindGeneration;
    const std::uint64_t edit = m_editGeneration;
    m_queue.async([this, promise, bind, edit, store = m_store] {
        auto groups = store.arrayValueSynchronously(LibraryKeys::cameraGroupRecords(), SpaceTier::shared);
        QMetaObject::invokeMethod(
            this,
            [this, promise, bind, edit, groups = std::move(groups)]() mutable {
                if (bind != m_bindGeneration) {
                    promise->finish(); // another Space is bound: this result is stale
                } else if (edit != m_editGeneration) {
                    loadInto(promise); // read again after the change's write
                } else {
                    publishGroups(std::move(groups));
                    m_logger.info(QStringLiteral("Loaded %1 camera group record(s)").arg(m_groups.size()));
                    promise->finish();
                }
            },
            Qt::QueuedConnection);
    });
}

void CameraGroupCatalog::publishGroups(QList<CameraGroupRecord> groups)
{
    std::sort(groups.begin(), groups.end(), CameraGroupRecord::alphabeticalOrder);
    // A group in the list takes pictures again, also one removed earlier and now restored.
    if (m_snapshotStore) {
        for (const CameraGroupRecord& group : groups)
            m_snapshotStore->reinstate(group.id);
    }
    if (groups == m_groups)
        return;
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
}

void CameraGroupCatalog::setLastError(std::optional<StoreError> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::upsert(const CameraGroupRecord& record)
{
    CameraGroupRecord updated = record;
    updated.updatedAt = m_clock->now();
    const auto existing = std::find_if(m_groups.begin(), m_groups.end(),
                                       [&](const CameraGroupRecord& group) { return group.id == record.id; });
    const bool added = existing == m_groups.end();
    if (added)
        m_groups.append(updated);
    else
        *existing = updated;
    if (m_snapshotStore)
        m_snapshotStore->reinstate(record.id);
    ++m_editGeneration;
    Q_EMIT groupsChanged();
    m_logger.info((added ? QStringLiteral("Added camera group ") : QStringLiteral("Updated camera group "))
                  + describeGroup(updated));
    return persist();
}

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::remove(const CameraGroupRecord& record)
{
    const qsizetype removed = m_groups.removeIf([&](const CameraGroupRecord& group) { return group.id == record.id; });
    if (m_snapshotStore)
        m_snapshotStore->remove(record.id);
    m_logger.info(QStringLiteral("Deleted camera group id=") + nimbra::uuidText(record.id));
    ++m_editGeneration;
    if (removed > 0)
        Q_EMIT groupsChanged();
    return persist();
}

QFuture<CameraGroupCatalog::WriteResult>
CameraGroupCatalog::update(const QUuid& id, const std::function<void(CameraGroupRecord&)>& mutate)
{
    const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const CameraGroupRecord& record) { return record.id == id; });
    if (group == m_groups.end()) {
        m_logger.warning(QStringLiteral("Unable to update missing camera group id=") + nimbra::uuidText(id));
        return QtFuture::makeReadyFuture(WriteResult());
    }
    mutate(*group);
    group->updatedAt = m_clock->now(); // after the change, so a date it set is replaced
    ++m_editGeneration;
    Q_EMIT groupsChanged();
    m_logger.debug(QStringLiteral("Mutated camera group ") + describeGroup(*group));
    return persist();
}

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::removeCamera(const QUuid& cameraID)
{
    bool changed = false;
    for (CameraGroupRecord& group : m_groups) {
        if (group.entries.removeIf([&](const CameraGroupEntry& entry) { return entry.cameraID == cameraID; }) == 0)
            continue;
        group.updatedAt = m_clock->now();
        changed = true;
        m_logger.info(QStringLiteral("Removed camera id=%1 from group id=%2")
                          .arg(nimbra::uuidText(cameraID), nimbra::uuidText(group.id)));
    }
    if (!changed)
        return QtFuture::makeReadyFuture(WriteResult());
    ++m_editGeneration;
    Q_EMIT groupsChanged();
    return persist();
}

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::persist()
{
    std::optional<QList<CameraGroupRecord>> write;
    std::optional<StoreError> refused;
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        reloadFromStore();
        refused = StoreError::managedSpaceReadOnly();
    } else {
        std::sort(m_groups.begin(), m_groups.end(), CameraGroupRecord::alphabeticalOrder);
        Q_EMIT groupsChanged();
        write = m_groups;
    }

    auto promise = std::make_shared<QPromise<WriteResult>>();
    promise->start();
    const std::uint64_t bind = m_bindGeneration;
    m_queue.async([this, promise, bind, refused, write = std::move(write), store = m_store] {
        const WriteResult result =
            refused ? WriteResult(std::unexpected(*refused))
                    : store.setSynchronously(*write, LibraryKeys::cameraGroupRecords(), SpaceTier::shared);
        QMetaObject::invokeMethod(
            this,
            [this, promise, bind, result, count = write ? write->size() : 0] {
                // An outcome for a Space no longer bound is logged but not published.
                const bool current = bind == m_bindGeneration;
                if (result) {
                    m_logger.debug(QStringLiteral("Persisted %1 camera group record(s)").arg(count));
                } else {
                    m_logger.error(QStringLiteral("Failed to persist camera group records: ")
                                       + AppLog::describe(result.error()),
                                   result.error().errorInfo());
                }
                if (current)
                    setLastError(result ? std::nullopt : std::optional(result.error()));
                promise->addResult(result);
                promise->finish();
            },
            Qt::QueuedConnection);
    });
    return promise->future();
}

} // namespace orlentis
