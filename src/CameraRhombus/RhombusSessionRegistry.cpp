#include "CameraRhombus/RhombusSessionRegistry.h"

#include "Models/LocalizedStandardComparison.h"
#include "NimbraCore/ProcessWide.h"

#include <algorithm>

namespace orlentis {

namespace {

QString upperID(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

const RhombusOrganizationRecord& organizationOf(const RhombusSessionRegistry::CameraListResult& result)
{
    if (const auto* snapshot = std::get_if<RhombusOrganizationCameraSnapshot>(&result))
        return snapshot->organization;
    return std::get<RhombusOrganizationCameraError>(result).organization;
}

QString messageOf(const RhombusClientError& error)
{
    if (error.isCancelled())
        return QStringLiteral("The request was cancelled.");
    return error.error().errorDescription();
}

} // namespace

RhombusSessionRegistry::RhombusSessionRegistry(RhombusClient::Options clientOptions)
    : m_clientOptions(std::move(clientOptions))
{
}

RhombusSessionRegistry& RhombusSessionRegistry::shared()
{
    static nimbra::ProcessWide<RhombusSessionRegistry> registry;
    return *registry;
}

void RhombusSessionRegistry::setClientOptions(RhombusClient::Options clientOptions)
{
    m_clientOptions = std::move(clientOptions);
}

std::shared_ptr<RhombusClient> RhombusSessionRegistry::client(const RhombusOrganizationRecord& organization)
{
    if (const auto it = m_clients.find(organization.id); it != m_clients.end()) {
        if (m_records[organization.id] != organization) {
            it->second->update(organization);
            m_records[organization.id] = organization;
        }
        return it->second;
    }
    auto client = std::make_shared<RhombusClient>(organization, m_clientOptions);
    m_clients.emplace(organization.id, client);
    m_records.insert_or_assign(organization.id, organization);
    return client;
}

void RhombusSessionRegistry::configure(const QList<RhombusOrganizationRecord>& organizations)
{
    QSet<QUuid> keeping;
    for (const auto& organization : organizations)
        keeping.insert(organization.id);
    prune(keeping);
    for (const auto& organization : organizations)
        (void)client(organization);
}

QList<RhombusOrganizationRecord> RhombusSessionRegistry::organizations() const
{
    QList<RhombusOrganizationRecord> records;
    for (const auto& [id, record] : m_records)
        records.append(record);
    return records;
}

void RhombusSessionRegistry::prune(const QSet<QUuid>& keeping)
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (keeping.contains(it->first)) {
            ++it;
            continue;
        }
        m_logger.info(QStringLiteral("Pruning stale Rhombus client organization=") + upperID(it->first));
        m_records.erase(it->first);
        it = m_clients.erase(it);
    }
}

void RhombusSessionRegistry::invalidate(const QUuid& organizationID)
{
    m_clients.erase(organizationID);
    m_records.erase(organizationID);
}

void RhombusSessionRegistry::reset()
{
    m_clients.clear();
    m_records.clear();
}

QCoro::Task<void> RhombusSessionRegistry::prewarm(QList<RhombusOrganizationRecord> organizations)
{
    configure(organizations);
    if (organizations.isEmpty())
        co_return;
    m_logger.info(QStringLiteral("Prewarming Rhombus organizations count=") + QString::number(organizations.size()));
    // Every organization's load starts before any is awaited, so they run side by side.
    std::vector<std::pair<RhombusOrganizationRecord, QCoro::Task<RhombusResult<QList<RhombusCameraCandidate>>>>> loads;
    std::vector<std::shared_ptr<RhombusClient>> holders;
    for (const auto& organization : organizations) {
        auto held = client(organization);
        holders.push_back(held);
        loads.emplace_back(organization, held->cameraCandidates(false));
    }
    for (auto& [organization, load] : loads) {
        const auto result = co_await std::move(load);
        if (!result)
            m_logger.warning(QStringLiteral("Rhombus prewarm failed organization=") + upperID(organization.id)
                             + QStringLiteral(": ") + messageOf(result.error()));
    }
}

QCoro::Task<QList<RhombusSessionRegistry::CameraListResult>> RhombusSessionRegistry::cameraCandidates(
    QList<RhombusOrganizationRecord> organizations, bool forceRefresh, bool retryAuthentication)
{
    struct Child {
        RhombusOrganizationRecord organization;
        std::shared_ptr<RhombusClient> client;
        std::optional<OrlentisError> retryError;
        std::optional<QCoro::Task<RhombusResult<RhombusOrganizationRecord>>> current;
    };
    std::vector<Child> children;
    for (const auto& organization : organizations) {
        Child child{organization, client(organization), std::nullopt, std::nullopt};
        if (retryAuthentication) {
            if (auto retried = child.client->retryAuthentication(); !retried)
                child.retryError = retried.error();
        }
        if (!child.retryError)
            child.current = child.client->currentOrganizationRecord();
        children.push_back(std::move(child));
    }
    QList<CameraListResult> results;
    for (Child& child : children) {
        if (child.retryError) {
            results.append(RhombusOrganizationCameraError{child.organization, child.retryError->errorDescription()});
            continue;
        }
        const auto refreshed = co_await std::move(*child.current);
        if (!refreshed) {
            results.append(RhombusOrganizationCameraError{child.organization, messageOf(refreshed.error())});
            continue;
        }
        const auto candidates = co_await child.client->cameraCandidates(forceRefresh);
        if (!candidates) {
            results.append(RhombusOrganizationCameraError{child.organization, messageOf(candidates.error())});
            continue;
        }
        results.append(RhombusOrganizationCameraSnapshot{*refreshed, *candidates});
    }
    std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(organizationOf(a).name, organizationOf(b).name) < 0;
    });
    co_return results;
}

QCoro::Task<RhombusResult<QUrl>> RhombusSessionRegistry::streamURL(
    CameraRecord camera, std::optional<QList<RhombusOrganizationRecord>> organizations)
{
    if (!camera.rhombus)
        co_return std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral(
            "This camera is missing its Rhombus reference. Edit the camera and choose it again from its organization.")));
    QList<RhombusOrganizationRecord> candidates = this->organizations();
    if (organizations)
        candidates = *organizations;
    const RhombusCameraReference& reference = *camera.rhombus;
    const RhombusOrganizationRecord* found = nullptr;
    for (const auto& organization : candidates) {
        if (organization.id == reference.organizationID) {
            found = &organization;
            break;
        }
    }
    if (!found && reference.orgUUID) {
        for (const auto& organization : candidates) {
            if (organization.orgUUID && *organization.orgUUID == *reference.orgUUID) {
                found = &organization;
                break;
            }
        }
    }
    if (!found)
        co_return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("The Rhombus organization for ") + camera.name
            + QStringLiteral(" is not configured. Add the organization again, then choose the camera.")));
    const auto held = client(*found);
    auto url = co_await held->streamURL(reference);
    co_return url;
}

} // namespace orlentis
