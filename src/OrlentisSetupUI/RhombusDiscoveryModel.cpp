#include "OrlentisSetupUI/RhombusDiscoveryModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "Models/LocalizedStandardComparison.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace orlentis {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

const QList<RhombusOrganizationRecord>& noOrganizations()
{
    static const QList<RhombusOrganizationRecord> empty;
    return empty;
}

} // namespace

RhombusDiscoveryModel::RhombusDiscoveryModel(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_organizationCatalog(m_inputs.organizationCatalog)
{
    if (!m_inputs.cameraLists) {
        m_inputs.cameraLists = [](QList<RhombusOrganizationRecord> organizations, bool force, bool retry) {
            return RhombusSessionRegistry::shared().cameraCandidates(std::move(organizations), force, retry);
        };
    }
    if (!m_inputs.invalidate)
        m_inputs.invalidate = [](const QUuid& id) { RhombusSessionRegistry::shared().invalidate(id); };
    if (m_organizationCatalog) {
        connect(m_organizationCatalog, &RhombusOrganizationCatalog::organizationsChanged, this,
                &RhombusDiscoveryModel::organizationsChanged);
    }
    if (m_inputs.catalog)
        connect(m_inputs.catalog, &CameraCatalog::camerasChanged, this, &RhombusDiscoveryModel::changed);
}

RhombusDiscoveryModel::~RhombusDiscoveryModel()
{
    ++m_loadGeneration;
}

const QList<RhombusOrganizationRecord>& RhombusDiscoveryModel::organizations() const
{
    return m_organizationCatalog ? m_organizationCatalog->organizations() : noOrganizations();
}

void RhombusDiscoveryModel::appear()
{
    m_isShown = true;
    m_seenOrganizations = organizations();
    reload(false);
}

void RhombusDiscoveryModel::disappear()
{
    m_isShown = false;
    cancelLoad();
}

void RhombusDiscoveryModel::organizationsChanged()
{
    if (!m_isShown)
        return;
    if (organizations() == m_seenOrganizations) {
        Q_EMIT changed();
        return;
    }
    m_seenOrganizations = organizations();
    reload(false);
}

void RhombusDiscoveryModel::reload(bool forceRefresh)
{
    const std::int64_t generation = ++m_loadGeneration;
    const QList<RhombusOrganizationRecord> list = organizations();
    m_isLoading = !list.isEmpty();
    Q_EMIT changed();
    runLoad(QPointer(this), list, forceRefresh, generation);
}

void RhombusDiscoveryModel::cancelLoad()
{
    ++m_loadGeneration;
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> RhombusDiscoveryModel::runLoad(QPointer<RhombusDiscoveryModel> self,
                                                 QList<RhombusOrganizationRecord> organizations, bool forceRefresh,
                                                 std::int64_t generation)
{
    auto call = self->m_inputs.cameraLists;
    const CameraLists results = co_await call(organizations, forceRefresh, forceRefresh);
    const auto stale = [&] { return !self || self->m_loadGeneration != generation; };
    if (stale())
        co_return;
    QList<RhombusOrganizationCameraSnapshot> snapshots;
    QList<RhombusOrganizationCameraError> errors;
    for (const auto& result : results) {
        if (const auto* snapshot = std::get_if<RhombusOrganizationCameraSnapshot>(&result)) {
            snapshots.append(*snapshot);
            // The name and organization UUID Rhombus reports go back into the catalog, which
            // keeps a name only while the stored one is still the default.
            if (auto catalog = self->m_organizationCatalog) {
                auto refreshing = catalog->refreshIdentity(snapshot->organization.id, snapshot->organization.name,
                                                           snapshot->organization.orgUUID);
                co_await refreshing;
                if (stale())
                    co_return;
            }
        } else {
            errors.append(std::get<RhombusOrganizationCameraError>(result));
        }
    }
    if (stale())
        co_return;
    self->m_snapshots = std::move(snapshots);
    self->m_errors = std::move(errors);
    self->m_isLoading = false;
    Q_EMIT self->changed();
}

void RhombusDiscoveryModel::requestRemoval(const RhombusOrganizationRecord& organization)
{
    m_pendingDeletion = organization;
    Q_EMIT changed();
}

void RhombusDiscoveryModel::cancelRemoval()
{
    m_pendingDeletion.reset();
    Q_EMIT changed();
}

void RhombusDiscoveryModel::removePendingOrganization()
{
    if (!m_pendingDeletion)
        return;
    const RhombusOrganizationRecord organization = *std::exchange(m_pendingDeletion, std::nullopt);
    m_removalError.reset();
    Q_EMIT changed();
    runRemoval(QPointer(this), organization);
}

QCoro::Task<void> RhombusDiscoveryModel::runRemoval(QPointer<RhombusDiscoveryModel> self, RhombusOrganizationRecord organization)
{
    QPointer<RhombusOrganizationCatalog> catalog = self->m_organizationCatalog;
    if (!catalog)
        co_return;
    auto removing = catalog->remove(organization);
    const auto removed = co_await removing;
    if (!self)
        co_return;
    if (!removed) {
        // The organization stays; say why instead of leaving the user guessing.
        self->m_removalError = removed.error().sentence(QStringLiteral("The Rhombus organization"), QStringLiteral("could not be removed"));
        Q_EMIT self->changed();
        co_return;
    }
    self->m_inputs.invalidate(organization.id);
}

bool RhombusDiscoveryModel::isAlreadyAdded(const RhombusCameraCandidate& candidate) const
{
    if (!m_inputs.catalog)
        return false;
    const RhombusCameraReference reference = candidate.reference(std::nullopt);
    for (const CameraRecord& camera : m_inputs.catalog->cameras()) {
        if (camera.kind != CameraConnectionKind::rhombus || !camera.rhombus)
            continue;
        if (camera.rhombus->matches(reference))
            return true;
    }
    return false;
}

QList<RhombusOrganizationCameraSnapshot> RhombusDiscoveryModel::sortedSnapshots() const
{
    QList<RhombusOrganizationCameraSnapshot> sorted = m_snapshots;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompare(a.organization.name, b.organization.name) < 0;
    });
    return sorted;
}

int RhombusDiscoveryModel::cameraCount() const
{
    int count = 0;
    for (const auto& snapshot : m_snapshots)
        count += int(snapshot.cameras.size());
    return count;
}

QString RhombusDiscoveryModel::loadedText() const
{
    if (m_snapshots.isEmpty() && !m_errors.isEmpty())
        return {};
    const int count = cameraCount();
    return QStringLiteral("Loaded %1 camera%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

bool RhombusDiscoveryModel::passesFilter(const RhombusCameraCandidate& candidate, const QString& searchText)
{
    if (searchText.isEmpty())
        return true;
    return localizedStandardContains(candidate.camera.displayName(), searchText);
}

QString RhombusDiscoveryModel::detailText(const RhombusCameraCandidate& candidate)
{
    QStringList parts;
    if (const auto model = candidate.camera.modelName())
        parts.append(*model);
    if (candidate.locationName)
        parts.append(*candidate.locationName);
    if (candidate.camera.isConnected()) {
        if (!candidate.streams.isEmpty()) {
            const auto count = candidate.streams.size();
            parts.append(QStringLiteral("%1 raw H.264 stream%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
        } else {
            parts.append(QStringLiteral("No raw stream") + kSeparator + QStringLiteral("Create one in the Rhombus Console"));
        }
    } else {
        parts.append(QStringLiteral("Offline in Rhombus"));
    }
    return parts.join(kSeparator);
}

QString RhombusDiscoveryModel::regionText(const RhombusOrganizationRecord& organization)
{
    return organization.region == RhombusRegion::europe ? QStringLiteral("Europe") : QStringLiteral("United States");
}

QString RhombusDiscoveryModel::removalMessage(const std::optional<RhombusOrganizationRecord>& organization)
{
    return QStringLiteral("Cameras already added from ") + (organization ? organization->name : QStringLiteral("this organization"))
           + QStringLiteral(" stay in your library but cannot play or report events until the organization is added again.");
}

} // namespace orlentis
