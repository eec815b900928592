#include "CameraPersistence/CameraGroupCatalog.h"

#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/CatalogRecords.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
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
    if (!m_generations.rebind(m_store, store))
        return;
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
    return m_generations.load(
        this, m_queue,
        [store = m_store] {
            return store.arrayValueSynchronously(LibraryKeys::cameraGroupRecords(), SpaceTier::shared);
        },
        [this](auto groups) {
            publishGroups(std::move(groups));
            m_logger.info(QStringLiteral("Loaded %1 camera group record(s)").arg(m_groups.size()));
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

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::upsert(const CameraGroupRecord& record)
{
    CameraGroupRecord updated = record;
    updated.updatedAt = m_clock->now();
    const bool added = catalogRecords::replaceOrAppend(m_groups, updated);
    if (m_snapshotStore)
        m_snapshotStore->reinstate(record.id);
    m_generations.edited();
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
    m_generations.edited();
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
    m_generations.edited();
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
    m_generations.edited();
    Q_EMIT groupsChanged();
    return persist();
}

QFuture<CameraGroupCatalog::WriteResult> CameraGroupCatalog::persist()
{
    std::optional<QList<CameraGroupRecord>> write;
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        reloadFromStore();
    } else {
        std::sort(m_groups.begin(), m_groups.end(), CameraGroupRecord::alphabeticalOrder);
        Q_EMIT groupsChanged();
        write = m_groups;
    }

    return m_generations.writeList(this, m_queue, m_logger, m_store, LibraryKeys::cameraGroupRecords(),
                                   std::move(write),
                                   QStringLiteral("Persisted %1 camera group record(s)"),
                                   QStringLiteral("Failed to persist camera group records: "),
                                   [this] { reloadFromStore(); });
}

} // namespace orlentis
