#include "CameraEvents/CameraEventCoordinator.h"

#include "CameraEvents/CameraEventMediaCapture.h"
#include "CameraEvents/OnvifCameraEventStream.h"
#include "CameraEvents/RhombusCameraEventStream.h"
#include "CameraEvents/UniFiProtectCameraEventStream.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRhombus/RhombusSessionRegistry.h"
#include "CameraSupport/AppLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "Models/EventIdentity.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>

#include <algorithm>
#include <map>

namespace orlentis {

namespace {

const QString kMonitoringStopped = QStringLiteral("Monitoring stopped");
const QString kConnecting = QStringLiteral("Connecting");
const QString kNoProvider = QStringLiteral("This camera connection has no event provider.");
const QString kRhombusUnconfigured = QStringLiteral("The Rhombus organization for this camera is not configured.");
const QString kProtectUnconfigured = QStringLiteral("The UniFi Protect system for this camera is not configured.");

QStringList sortedSignatures(const QList<CameraRecord>& cameras)
{
    QStringList signatures;
    signatures.reserve(cameras.size());
    for (const CameraRecord& camera : cameras)
        signatures.append(CameraEventCoordinator::monitoringSignature(camera));
    signatures.sort();
    return signatures;
}

bool sameSystems(const QList<UniFiProtectSystemRecord>& stored, const QList<UniFiProtectSystemRecord>& given)
{
    if (stored.size() != given.size())
        return false;
    return std::all_of(given.begin(), given.end(), [&](const UniFiProtectSystemRecord& system) {
        return std::any_of(stored.begin(), stored.end(), [&](const UniFiProtectSystemRecord& old) {
            return old.id == system.id && old.hasSameConnection(system);
        });
    });
}

bool sameOrganizations(const QList<RhombusOrganizationRecord>& stored, const QList<RhombusOrganizationRecord>& given)
{
    if (stored.size() != given.size())
        return false;
    return std::all_of(given.begin(), given.end(), [&](const RhombusOrganizationRecord& organization) {
        return std::any_of(stored.begin(), stored.end(), [&](const RhombusOrganizationRecord& old) {
            return old.id == organization.id && old.apiKey == organization.apiKey && old.region == organization.region;
        });
    });
}

QString capitalized(const QString& word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

} // namespace

CameraEventCoordinatorDependencies CameraEventCoordinatorDependencies::standard(std::unique_ptr<EventMediaCapturing> media)
{
    CameraEventCoordinatorDependencies dependencies;
    dependencies.makeOnvif = [](const QUrl& endpoint, const QString& username, const QString& password,
                                const QString& connectionID, std::vector<OnvifEventCameraBinding> bindings) {
        return std::make_unique<OnvifCameraEventStream>(
            std::make_unique<OnvifEventStream>(endpoint, username, password, connectionID, std::move(bindings)));
    };
    dependencies.makeProtect = [](const UniFiProtectSystemRecord& system, std::vector<CameraRecord> cameras) {
        return std::make_unique<UniFiProtectCameraEventStream>(UniFiProtectSessionRegistry::shared().client(system),
                                                               std::move(cameras));
    };
    dependencies.makeRhombus = [](const RhombusOrganizationRecord& organization, const QString& connectionID,
                                  std::vector<RhombusEventParser::Binding> bindings) {
        return std::make_unique<RhombusCameraEventStream>(std::make_unique<RhombusEventStream>(
            RhombusSessionRegistry::shared().client(organization), connectionID, std::move(bindings)));
    };
    dependencies.media = std::move(media);
    return dependencies;
}

CameraEventCoordinator::CameraEventCoordinator(CameraAutomationCatalog& catalog, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_catalog(catalog), m_dependencies(std::move(dependencies))
{
    auto media = std::move(m_dependencies.media);
    if (!media) {
        // The capture reads the Protect systems of the last configure whenever an action needs them.
        media = std::make_unique<CameraEventMediaCapture>([systems = m_systemsSource] { return *systems; });
    }
    m_executor = std::make_unique<CameraActionExecutor>(std::move(media), std::move(m_dependencies.executorOptions));
    auto store = m_dependencies.admissionStore ? m_dependencies.admissionStore : OfflineDefaultsStore::shared();
    m_admission = std::make_unique<CameraActionAdmissionStore>(store);
    QPointer<CameraActionExecutor> executor(m_executor.get());
    m_runner = std::make_unique<CameraActionRunner>(
        m_catalog, *m_admission,
        [executor](CameraActionDefinition action, CameraEvent event, CameraRecord camera, QUuid id,
                   std::stop_token stop) -> QCoro::Task<CameraActionRunner::Outcome> {
            if (!executor)
                co_return std::unexpected(CameraActionFailure::cancelled());
            auto running = executor->execute(std::move(action), std::move(event), std::move(camera), id, stop);
            CameraActionRunner::Outcome outcome = co_await std::move(running);
            co_return outcome;
        },
        m_dependencies.runnerEnvironment);
    // Edits of actions, rules and assignments reach the runner; they never restart monitoring.
    for (auto signal : {&CameraAutomationCatalog::assignmentsChanged, &CameraAutomationCatalog::rulesChanged,
                        &CameraAutomationCatalog::actionsChanged}) {
        connect(&m_catalog, signal, this, [this] { m_runner->configurationChanged(); }, Qt::QueuedConnection);
    }
}

CameraEventCoordinator::~CameraEventCoordinator()
{
    ++m_generation;
    m_runner->cancelAll();
    m_executor->cancelAll();
    // No event loop may run after the coordinator (it goes with the application): the streams end
    // here, their requests cancelled, rather than finish stopping later.
    m_eventStreams.clear();
    m_stopping.clear();
}

QString CameraEventCoordinator::monitoringSignature(const CameraRecord& camera)
{
    // A text no channel number can take.
    const QString noChannel = QStringLiteral("-");
    const auto& protect = camera.uniFiProtect;
    const auto& rhombus = camera.rhombus;
    return EventIdentity::make({
        nimbra::uuidText(camera.id),
        rawValue(camera.kind),
        camera.endpoint,
        camera.username,
        camera.password,
        camera.profileToken.value_or(QString()),
        protect ? nimbra::uuidText(protect->systemID) : QString(),
        protect ? protect->cameraID : QString(),
        protect && protect->channelID ? QString::number(*protect->channelID) : noChannel,
        camera.useSRTP ? QStringLiteral("true") : QStringLiteral("false"),
        rhombus ? nimbra::uuidText(rhombus->organizationID) : QString(),
        rhombus ? rhombus->cameraUUID : QString(),
    });
}

void CameraEventCoordinator::configure(const QList<CameraRecord>& cameras, const QList<UniFiProtectSystemRecord>& systems,
                                       const QList<RhombusOrganizationRecord>& rhombusOrganizations, const QString& scope,
                                       const std::optional<QString>& deviceID, const QSet<QString>& eligibleDeviceIDs,
                                       bool active)
{
    const bool unchanged = sameOrganizations(m_organizations, rhombusOrganizations)
                           && sortedSignatures(m_cameras) == sortedSignatures(cameras) && sameSystems(m_systems, systems)
                           && scope == m_scope && deviceID == m_deviceID && eligibleDeviceIDs == m_deviceIDs
                           && m_catalog.monitoredCameraIDs() == m_monitored
                           && m_catalog.deviceWideCameraIDs() == m_deviceWide && active == m_enabled;
    if (unchanged) {
        m_cameras = cameras;
        m_systems = systems;
        *m_systemsSource = systems;
        m_organizations = rhombusOrganizations;
        m_runner->configure(scope, deviceID, eligibleDeviceIDs, cameras);
        return;
    }
    stop();
    if (m_catalog.scopeID() != scope)
        m_logger.warning(QStringLiteral("Automation catalog is bound to space=") + m_catalog.scopeID()
                         + QStringLiteral(" but monitoring was configured for scope=") + scope);
    m_cameras = cameras;
    m_systems = systems;
    *m_systemsSource = systems;
    m_organizations = rhombusOrganizations;
    m_scope = scope;
    m_deviceID = deviceID;
    m_deviceIDs = eligibleDeviceIDs;
    m_monitored = m_catalog.monitoredCameraIDs();
    m_enabled = active;
    m_deviceWide = m_catalog.deviceWideCameraIDs();
    m_runner->configure(scope, deviceID, eligibleDeviceIDs, cameras);
    if (active)
        startSubscriptions();
}

void CameraEventCoordinator::stop()
{
    ++m_generation;
    m_enabled = false;
    // Streams end their updates when stopped; their readers see the old generation and let go.
    stopAll(std::exchange(m_eventStreams, {}));
    m_runner->cancelAll();
    m_executor->cancelAll();
    m_catalog.flush();
    if (!m_monitored.isEmpty())
        m_logger.debug(QStringLiteral("Event monitoring stopped cameras=") + QString::number(m_monitored.size()));
    bool changed = false;
    for (const QUuid& id : std::as_const(m_monitored)) {
        if (m_statuses.value(id) != kMonitoringStopped) {
            m_statuses.insert(id, kMonitoringStopped);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT statusesChanged();
}

void CameraEventCoordinator::stopAll(std::vector<std::shared_ptr<CameraEventStream>> streams)
{
    for (auto& stream : streams) {
        m_stopping.push_back(stream);
        finishStopping(std::move(stream));
    }
}

QCoro::Task<void> CameraEventCoordinator::finishStopping(std::shared_ptr<CameraEventStream> stream)
{
    QPointer<CameraEventCoordinator> self(this);
    const CameraEventStream* stopped = stream.get();
    auto stopping = stream->stop();
    stream.reset();
    co_await std::move(stopping);
    if (self)
        std::erase_if(self->m_stopping, [stopped](const auto& held) { return held.get() == stopped; });
}

void CameraEventCoordinator::startSubscriptions()
{
    QList<CameraRecord> monitored;
    for (const CameraRecord& camera : std::as_const(m_cameras)) {
        if (m_monitored.contains(camera.id))
            monitored.append(camera);
    }
    for (const CameraRecord& camera : std::as_const(monitored))
        m_statuses.insert(camera.id, kConnecting);

    // ONVIF cameras with the same address and credentials share one device stream, in list order.
    std::map<QString, QList<CameraRecord>> groups;
    std::vector<QString> groupOrder;
    for (const CameraRecord& camera : std::as_const(monitored)) {
        if (camera.kind != CameraConnectionKind::onvif)
            continue;
        const QString key = EventIdentity::make({camera.endpoint, camera.username, camera.password});
        auto [it, inserted] = groups.try_emplace(key);
        if (inserted)
            groupOrder.push_back(key);
        it->second.append(camera);
    }
    const bool eligible = m_deviceID && m_deviceIDs.contains(*m_deviceID);
    m_logger.info(QStringLiteral("Event monitoring starting cameras=") + QString::number(monitored.size())
                  + QStringLiteral(" onvifDevices=") + QString::number(groups.size()) + QStringLiteral(" protectSystems=")
                  + QString::number(m_systems.size()) + QStringLiteral(" rhombusOrganizations=")
                  + QString::number(m_organizations.size()) + QStringLiteral(" actionsEligible=")
                  + (eligible ? QStringLiteral("true") : QStringLiteral("false")));

    for (const QString& key : groupOrder) {
        const QList<CameraRecord>& group = groups[key];
        const CameraRecord& representative = group.first();
        const auto url = CameraEndpointNormalizer::onvifURL(representative.endpoint);
        if (!url) {
            m_logger.error(QStringLiteral("ONVIF event monitoring could not start camera=") + nimbra::uuidText(representative.id)
                           + QStringLiteral(" error=") + AppLog::describe(url.error()));
            for (const CameraRecord& camera : group)
                m_statuses.insert(camera.id, url.error().errorDescription());
            continue;
        }
        const QString address = url->toString();
        QString reference = address;
        if (const auto& identity = representative.deviceIdentity) {
            if (identity->onvifEndpointReference)
                reference = *identity->onvifEndpointReference;
            else if (identity->serialNumber)
                reference = *identity->serialNumber;
        }
        std::vector<OnvifEventCameraBinding> bindings;
        for (const CameraRecord& camera : group)
            bindings.push_back({camera.id, camera.profileToken, m_deviceWide.contains(camera.id)});
        subscribe(m_dependencies.makeOnvif(QUrl(address), representative.username, representative.password,
                                           EventIdentity::make({QStringLiteral("onvif"), reference}), std::move(bindings)));
    }

    QSet<QUuid> coveredProtect;
    for (const UniFiProtectSystemRecord& system : std::as_const(m_systems)) {
        std::vector<CameraRecord> cameras;
        for (const CameraRecord& camera : std::as_const(monitored)) {
            if (camera.kind != CameraConnectionKind::uniFiProtect || !camera.uniFiProtect)
                continue;
            const auto& reference = *camera.uniFiProtect;
            if (reference.systemID == system.id || (reference.systemIdentity && system.identity
                                                    && reference.systemIdentity->matches(system.identity))) {
                cameras.push_back(camera);
                coveredProtect.insert(camera.id);
            }
        }
        if (!cameras.empty() && m_dependencies.makeProtect)
            subscribe(m_dependencies.makeProtect(system, std::move(cameras)));
    }

    QSet<QUuid> coveredRhombus;
    for (const RhombusOrganizationRecord& organization : std::as_const(m_organizations)) {
        std::vector<RhombusEventParser::Binding> bindings;
        for (const CameraRecord& camera : std::as_const(monitored)) {
            if (camera.kind != CameraConnectionKind::rhombus || !camera.rhombus)
                continue;
            const auto& reference = *camera.rhombus;
            if (reference.organizationID == organization.id
                || (reference.orgUUID && organization.orgUUID && *reference.orgUUID == *organization.orgUUID)) {
                bindings.push_back({camera.id, reference.cameraUUID});
                coveredRhombus.insert(camera.id);
            }
        }
        if (!bindings.empty() && m_dependencies.makeRhombus)
            subscribe(m_dependencies.makeRhombus(organization, nimbra::uuidText(organization.id), std::move(bindings)));
    }

    for (const CameraRecord& camera : std::as_const(monitored)) {
        switch (camera.kind) {
        case CameraConnectionKind::rhombus:
            if (!coveredRhombus.contains(camera.id))
                m_statuses.insert(camera.id, kRhombusUnconfigured);
            break;
        case CameraConnectionKind::uniFiProtect:
            // Otherwise it would read "Connecting" with nothing connecting.
            if (!coveredProtect.contains(camera.id))
                m_statuses.insert(camera.id, kProtectUnconfigured);
            break;
        case CameraConnectionKind::rtsp:
        case CameraConnectionKind::attached:
            m_statuses.insert(camera.id, kNoProvider);
            break;
        case CameraConnectionKind::onvif:
            break;
        }
    }
    Q_EMIT statusesChanged();
}

void CameraEventCoordinator::subscribe(std::shared_ptr<CameraEventStream> stream)
{
    if (!stream)
        return;
    m_eventStreams.push_back(stream);
    stream->updates();
    pump(stream, m_generation);
}

// Holds the stream only while calling it: the coordinator owns it (see m_stopping).
QCoro::Task<void> CameraEventCoordinator::pump(std::weak_ptr<CameraEventStream> weak, int generation)
{
    QPointer<CameraEventCoordinator> self(this);
    for (;;) {
        auto stream = weak.lock();
        if (!stream)
            co_return;
        auto next = stream->nextUpdate();
        stream.reset();
        std::optional<EventStreamUpdate> update = co_await std::move(next);
        if (!self || self->m_generation != generation)
            co_return;
        if (!update)
            break;
        receive(*update, generation);
    }
    // The stream ended by itself: it stays stopped until monitoring restarts.
    auto stream = weak.lock();
    if (!stream)
        co_return;
    auto stopping = stream->stop();
    stream.reset();
    co_await std::move(stopping);
}

void CameraEventCoordinator::receive(const EventStreamUpdate& update, int generation)
{
    if (generation != m_generation || !m_enabled)
        return;
    if (const auto* descriptor = std::get_if<EventStreamDescriptorUpdate>(&update)) {
        m_catalog.learn(descriptor->cameraID, descriptor->descriptor);
        return;
    }
    if (const auto* event = std::get_if<CameraEvent>(&update)) {
        m_catalog.observe(*event);
        m_runner->handle(*event);
        return;
    }
    const auto& status = std::get<EventStreamStatus>(update);
    QStringList ids;
    for (const QUuid& id : status.cameraIDs)
        ids.append(nimbra::uuidText(id));
    const QString word = rawValue(status.state);
    m_logger.info(QStringLiteral("Event monitoring status state=") + word + QStringLiteral(" cameras=")
                  + ids.join(QLatin1Char(',')) + QStringLiteral(" message=") + status.message);
    const QString text = status.message.isEmpty() ? capitalized(word) : status.message;
    for (const QUuid& id : status.cameraIDs)
        m_statuses.insert(id, text);
    if (!status.cameraIDs.empty())
        Q_EMIT statusesChanged();
    if (status.state == EventStreamStatus::State::gap || status.state == EventStreamStatus::State::reconnecting)
        m_runner->connectionGap();
}

} // namespace orlentis
