#include "CameraPersistence/RhombusOrganizationCatalog.h"

#include "CameraPersistence/CatalogRecords.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UuidText.h"

#include <algorithm>

namespace orlentis {

namespace {

QString describeOrganization(const RhombusOrganizationRecord& organization)
{
    return QStringLiteral("id=") + nimbra::uuidText(organization.id) + QStringLiteral(" region=")
        + rawValue(organization.region);
}

} // namespace

RhombusOrganizationCatalog::RhombusOrganizationCatalog(SpaceStore store, std::shared_ptr<nimbra::WallClock> clock,
                                                       QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_clock(std::move(clock))
{
    reloadFromStore();
    m_logger.info(QStringLiteral("Initialized with %1 cached Rhombus organization record(s) space=%2")
                      .arg(m_organizations.size())
                      .arg(m_store.spaceID.rawValue));
}

RhombusOrganizationCatalog::~RhombusOrganizationCatalog() = default;

void RhombusOrganizationCatalog::rebind(const SpaceStore& store)
{
    if (!m_generations.rebind(m_store, store))
        return;
    reloadFromStore();
    m_logger.info(QStringLiteral("Rebound to space=%1 with %2 Rhombus organization record(s)")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_organizations.size()));
}

void RhombusOrganizationCatalog::reloadFromStore()
{
    publishOrganizations(m_store.arrayValueSynchronously(LibraryKeys::rhombusOrganizations(), SpaceTier::shared));
}

QFuture<void> RhombusOrganizationCatalog::load()
{
    return m_generations.load(
        this, m_queue,
        [store = m_store] {
            return store.arrayValueSynchronously(LibraryKeys::rhombusOrganizations(), SpaceTier::shared);
        },
        [this](auto organizations) {
            publishOrganizations(std::move(organizations));
            m_logger.info(QStringLiteral("Loaded %1 Rhombus organization record(s)").arg(m_organizations.size()));
        });
}

void RhombusOrganizationCatalog::publishOrganizations(QList<RhombusOrganizationRecord> organizations)
{
    catalogRecords::sortByCreation(organizations);
    if (organizations == m_organizations)
        return;
    m_organizations = std::move(organizations);
    Q_EMIT organizationsChanged();
}

QFuture<RhombusOrganizationCatalog::WriteResult>
RhombusOrganizationCatalog::upsert(const RhombusOrganizationRecord& record)
{
    const auto [merge, merged] = catalogRecords::mergeMatching(m_organizations, record, m_clock->now());
    if (merge == catalogRecords::Merge::unchanged)
        return QtFuture::makeReadyFuture(WriteResult());
    m_logger.info((merge == catalogRecords::Merge::added ? QStringLiteral("Added Rhombus organization ")
                                                         : QStringLiteral("Updated Rhombus organization "))
                  + describeOrganization(merged));
    m_generations.edited();
    Q_EMIT organizationsChanged();
    return persist();
}

QFuture<RhombusOrganizationCatalog::WriteResult>
RhombusOrganizationCatalog::remove(const RhombusOrganizationRecord& record)
{
    const qsizetype removed =
        m_organizations.removeIf([&](const auto& organization) { return organization.id == record.id; });
    m_logger.info(QStringLiteral("Deleted Rhombus organization id=") + nimbra::uuidText(record.id));
    m_generations.edited();
    if (removed > 0)
        Q_EMIT organizationsChanged();
    return persist();
}

QFuture<RhombusOrganizationCatalog::RefreshResult> RhombusOrganizationCatalog::refreshIdentity(
    const QUuid& id, const std::optional<QString>& name, const std::optional<QString>& orgUUID)
{
    const auto stored = std::find_if(m_organizations.begin(), m_organizations.end(),
                                     [&](const auto& organization) { return organization.id == id; });
    if (stored == m_organizations.end())
        return QtFuture::makeReadyFuture(RefreshResult(std::nullopt));

    RhombusOrganizationRecord updated = *stored;
    if (orgUUID) {
        if (const QString trimmed = nimbra::trimmedText(*orgUUID); !trimmed.isEmpty())
            updated.orgUUID = trimmed;
    }
    if (name && updated.name == RhombusOrganizationRecord::kDefaultName) {
        if (const QString trimmed = nimbra::trimmedText(*name); !trimmed.isEmpty())
            updated.name = trimmed;
    }

    if (updated == *stored)
        return QtFuture::makeReadyFuture(RefreshResult(updated));
    updated.updatedAt = m_clock->now();
    *stored = updated;
    m_generations.edited();
    Q_EMIT organizationsChanged();
    return persist().then(this, [updated](const WriteResult& written) -> RefreshResult {
        if (!written)
            return std::unexpected(written.error());
        return updated;
    });
}

QFuture<RhombusOrganizationCatalog::WriteResult> RhombusOrganizationCatalog::persist()
{
    std::optional<QList<RhombusOrganizationRecord>> write;
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space: the stored list stands, and the caller learns
        // that the change was not kept.
        reloadFromStore();
    } else {
        write = m_organizations;
    }

    return m_generations.writeList(this, m_queue, m_logger, m_store, LibraryKeys::rhombusOrganizations(),
                                   std::move(write),
                                   QStringLiteral("Persisted %1 Rhombus organization record(s)"),
                                   QStringLiteral("Failed to persist Rhombus organizations: "),
                                   [this] { reloadFromStore(); });
}

} // namespace orlentis
