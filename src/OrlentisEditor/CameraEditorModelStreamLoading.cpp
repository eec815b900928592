// CameraEditorModel's stream loading: the ONVIF connect, the Protect and Rhombus lookups, and their stream probes.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraONVIF/OnvifClient.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraSupport/AppLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QSet>

#include <algorithm>

namespace orlentis {

using namespace cameraEditor;

// MARK: - ONVIF connect

void CameraEditorModel::connectONVIF()
{
    Update update(this);
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    // The button is off for these; the state may have changed since it was drawn. Nothing is ever
    // sent to an example address.
    if (const auto blocker = connectBlocker(); !url || blocker) {
        m_onvifConnectionError = blocker.value_or(onvifGuidanceText());
        m_logger.warning(QStringLiteral("ONVIF connect refused: ") + *m_onvifConnectionError + QStringLiteral(" endpoint=")
                         + endpointForLog(m_endpoint));
        return;
    }
    const QString urlText = url->toString();
    m_logger.info(QStringLiteral("ONVIF connect requested endpoint=%1 usernamePresent=%2 passwordPresent=%3")
                      .arg(AppLog::redactedURL(urlText), flag(!m_username.isEmpty()), flag(!m_password.isEmpty())));
    const std::uint64_t generation = ++m_onvifConnectGeneration;
    m_isConnectingONVIF = true;
    m_onvifConnectionError.reset();
    m_onvifConnectFailure.reset();
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    runONVIFConnect(QPointer(this), QUrl(urlText), m_username, m_password, generation);
}

QCoro::Task<void> CameraEditorModel::runONVIFConnect(QPointer<CameraEditorModel> self, QUrl url, QString username,
                                                     QString password, std::uint64_t generation)
{
    auto client = self->m_inputs.connections.onvifClient(url, username, password);
    auto inspecting = self->m_inputs.connections.onvifInspect(client);
    auto inspection = co_await std::move(inspecting);
    if (!self || generation != self->m_onvifConnectGeneration)
        co_return;
    CameraEditorModel& model = *self;
    Update update(&model);
    if (!inspection) {
        // The two failures a person meets most are said in their words; the log keeps the error.
        switch (inspection.error().errorCase()) {
        case OrlentisError::Case::authenticationFailed:
            model.m_onvifConnectFailure = ONVIFConnectFailure::refusedLogin;
            break;
        case OrlentisError::Case::networkInvalidResponse:
            model.m_onvifConnectFailure = ONVIFConnectFailure::notONVIF;
            break;
        default:
            model.m_onvifConnectFailure = ONVIFConnectFailure::other;
            break;
        }
        model.m_onvifConnectionError = model.m_onvifConnectFailure == ONVIFConnectFailure::notONVIF
            ? QStringLiteral("The address answered, but not as an ONVIF camera.")
            : inspection.error().errorDescription().left(300);
        model.m_logger.error(QStringLiteral("ONVIF connect failed endpoint=%1 error=%2")
                                 .arg(AppLog::redactedURL(url), AppLog::describe(inspection.error())));
        model.m_isConnectingONVIF = false;
        co_return;
    }
    inspection->profiles = boundedProfiles(inspection->profiles, model.m_logger);
    model.m_endpoint = inspection->endpoint.toString();
    model.m_endpointDraft = model.m_endpoint;
    model.m_onvifInspection = *inspection;
    model.m_deviceIdentity = model.m_deviceIdentity.value_or(CameraDeviceIdentity()).merged(inspection->deviceIdentity);
    model.m_onvifProfiles = inspection->profiles;
    model.m_logger.info(QStringLiteral("ONVIF connect succeeded endpoint=%1 mediaURL=%2 profiles=%3 serialPresent=%4 "
                                       "hardwarePresent=%5")
                            .arg(AppLog::redactedURL(inspection->endpoint), AppLog::redactedURL(inspection->mediaURL))
                            .arg(inspection->profiles.size())
                            .arg(flag(model.m_deviceIdentity->serialNumber.has_value()),
                                 flag(model.m_deviceIdentity->hardwareID.has_value())));
    if (model.m_selectedProfileToken) {
        const bool offered = std::ranges::any_of(
            inspection->profiles, [&](const OnvifProfile& profile) { return profile.token == *model.m_selectedProfileToken; });
        if (!offered) {
            model.m_logger.warning(QStringLiteral("Clearing stale ONVIF profile token after reconnect"));
            model.m_selectedProfileToken.reset();
        }
    }
    model.m_onvifClient = std::move(client);
    model.loadONVIFProfileProbes();
    model.m_isConnectingONVIF = false;
}

QList<OnvifProfile> CameraEditorModel::boundedProfiles(const QList<OnvifProfile>& profiles,
                                                       const nimbra::NimbraLogger& logger)
{
    QList<OnvifProfile> kept;
    QSet<QString> tokens;
    qsizetype dropped = 0;
    for (const OnvifProfile& profile : profiles) {
        if (profile.token.isEmpty() || profile.token.size() > kMaximumProfileTokenLength || tokens.contains(profile.token)
            || kept.size() >= kMaximumStreams) {
            ++dropped;
            continue;
        }
        tokens.insert(profile.token);
        kept.append(profile);
    }
    if (dropped > 0)
        logger.warning(QStringLiteral("Ignoring ONVIF profiles count=%1 kept=%2").arg(dropped).arg(kept.size()));
    return kept;
}

void CameraEditorModel::cancelONVIFConnect()
{
    Update update(this);
    ++m_onvifConnectGeneration;
    m_isConnectingONVIF = false;
}

void CameraEditorModel::loadONVIFProfileProbes()
{
    if (!m_onvifClient || !m_onvifInspection)
        return;
    std::vector<CameraStreamProbeJob> jobs;
    for (const OnvifProfile& profile : m_onvifProfiles)
        jobs.push_back(CameraStreamProbeJob::onvifProfile(profile.token, m_onvifClient, m_onvifInspection->mediaURL,
                                                          m_username, m_password));
    std::optional<QString> first = m_selectedProfileToken;
    if (!first && !m_onvifProfiles.isEmpty())
        first = m_onvifProfiles.first().token;
    m_streamProbes->load(std::move(jobs), first);
}

// MARK: - UniFi Protect and Rhombus streams

QList<UniFiProtectStreamOption> CameraEditorModel::boundedStreams(const QList<UniFiProtectStreamOption>& streams,
                                                                  const nimbra::NimbraLogger& logger)
{
    QList<UniFiProtectStreamOption> kept;
    QSet<std::int64_t> ids;
    qsizetype dropped = 0;
    for (const auto& option : streams) {
        if (ids.contains(option.channel.id) || kept.size() >= kMaximumStreams) {
            ++dropped;
            continue;
        }
        ids.insert(option.channel.id);
        kept.append(option);
    }
    if (dropped > 0)
        logger.warning(QStringLiteral("Ignoring UniFi Protect channels count=%1 kept=%2").arg(dropped).arg(kept.size()));
    return kept;
}

void CameraEditorModel::loadUniFiProtectStreamsForCurrentCamera(bool forceReload)
{
    Update update(this);
    if (m_kind != CameraConnectionKind::uniFiProtect || !m_uniFiProtectReference)
        return;
    cancelUniFiProtectLoad();
    m_uniFiProtectConnectionError.reset();
    std::optional<UniFiProtectSystemRecord> system;
    if (m_inputs.uniFiSystemCatalog) {
        for (const auto& candidate : m_inputs.uniFiSystemCatalog->systems()) {
            if (candidate.id == m_uniFiProtectReference->systemID
                || (candidate.identity && candidate.identity->matches(m_uniFiProtectReference->systemIdentity))) {
                system = candidate;
                break;
            }
        }
    }
    if (!system) {
        m_uniFiProtectConnectionError = QStringLiteral(
            "This camera's UniFi Protect system is not configured. Add the system in Settings, then reload the streams.");
        return;
    }
    const std::uint64_t generation = m_uniFiProtectLoadGeneration;
    m_isLoadingUniFiProtectStreams = true;
    runUniFiProtectLoad(QPointer(this), generation, forceReload, *m_uniFiProtectReference, *system);
}

QCoro::Task<void> CameraEditorModel::runUniFiProtectLoad(QPointer<CameraEditorModel> self, std::uint64_t generation,
                                                         bool forceReload, UniFiProtectCameraReference reference,
                                                         UniFiProtectSystemRecord system)
{
    const auto lookUp = self->m_inputs.connections.uniFiCamera;
    if (!forceReload) {
        auto cachedLookup = lookUp(reference, system, UniFiProtectCameraLookupKind::cached);
        const auto cached = co_await std::move(cachedLookup);
        if (!self)
            co_return;
        if (cached && *cached) {
            if (generation != self->m_uniFiProtectLoadGeneration)
                co_return;
            self->applyLoadedUniFiProtectStreams(**cached);
        }
    }
    auto finalLookup = lookUp(reference, system,
                              forceReload ? UniFiProtectCameraLookupKind::reload : UniFiProtectCameraLookupKind::refresh);
    const auto outcome = co_await std::move(finalLookup);
    if (!self || generation != self->m_uniFiProtectLoadGeneration)
        co_return;
    CameraEditorModel& model = *self;
    Update update(&model);
    if (!outcome) {
        model.m_uniFiProtectConnectionError = outcome.error().errorDescription().left(300);
    } else if (!*outcome) {
        model.m_uniFiProtectConnectionError = QStringLiteral(
            "This camera was not found in UniFi Protect. Check the camera in Protect, then reload the streams.");
    } else {
        model.m_uniFiProtectConnectionError.reset();
        model.applyLoadedUniFiProtectStreams(**outcome);
    }
    model.m_isLoadingUniFiProtectStreams = false;
}

void CameraEditorModel::applyLoadedUniFiProtectStreams(const UniFiProtectCameraCandidate& candidate)
{
    Update update(this);
    const QList<UniFiProtectStreamOption> previous = m_uniFiProtectStreams;
    m_uniFiProtectStreams = boundedStreams(candidate.streams, m_logger);
    m_hasLoadedUniFiProtectStreams = true;
    if (!m_selectedUniFiProtectChannelID) {
        if (const auto usable = firstUsableStream(m_uniFiProtectStreams))
            m_selectedUniFiProtectChannelID = usable->channel.id;
    }
    const bool offered = m_selectedUniFiProtectChannelID
        && std::ranges::any_of(m_uniFiProtectStreams, [&](const UniFiProtectStreamOption& option) {
               return option.channel.id == *m_selectedUniFiProtectChannelID;
           });
    if (offered) {
        m_uniFiProtectReference = candidate.reference(m_selectedUniFiProtectChannelID);
        applySelectedUniFiProtectStream();
    } else {
        m_uniFiProtectConnectionError = QStringLiteral("The saved stream is no longer available. Select another stream.");
    }
    if (m_uniFiProtectStreams != previous)
        loadUniFiProtectStreamProbes();
    m_logger.info(QStringLiteral("Loaded UniFi Protect streams for existing camera system=%1 camera=%2 streams=%3")
                      .arg(nimbra::uuidText(candidate.system.id), candidate.camera.id)
                      .arg(m_uniFiProtectStreams.size()));
}

void CameraEditorModel::cancelUniFiProtectLoad()
{
    Update update(this);
    ++m_uniFiProtectLoadGeneration;
    m_isLoadingUniFiProtectStreams = false;
}

QCoro::Task<void> CameraEditorModel::loadRhombusStreamsForCurrentCameraIfNeeded()
{
    if (m_kind != CameraConnectionKind::rhombus || !m_rhombusReference || !m_inputs.connections.rhombusCameras)
        co_return;
    QPointer<CameraEditorModel> self(this);
    const std::uint64_t generation = m_rhombusLoadGeneration;
    const RhombusCameraReference wanted = *m_rhombusReference;
    QList<RhombusOrganizationRecord> organizations;
    if (m_inputs.rhombusCatalog)
        organizations = m_inputs.rhombusCatalog->organizations();
    auto listing = m_inputs.connections.rhombusCameras(organizations, false, false);
    const auto outcomes = co_await std::move(listing);
    // Another pick, a kind switch or the editor going away makes this answer someone else's.
    if (!self || generation != m_rhombusLoadGeneration || m_kind != CameraConnectionKind::rhombus || !m_rhombusReference
        || !m_rhombusReference->matches(wanted))
        co_return;
    Update update(this);
    std::optional<QString> failure;
    for (const auto& outcome : outcomes) {
        if (const auto* error = std::get_if<RhombusOrganizationCameraError>(&outcome)) {
            if (!failure || error->organization.id == wanted.organizationID)
                failure = error->message.left(300);
            continue;
        }
        const auto& snapshot = std::get<RhombusOrganizationCameraSnapshot>(outcome);
        for (const RhombusCameraCandidate& candidate : snapshot.cameras) {
            if (!candidate.reference(wanted.quality).matches(wanted))
                continue;
            m_rhombusStreams = candidate.streams;
            m_selectedRhombusQuality = wanted.quality;
            applySelectedRhombusStream();
            loadRhombusStreamProbes();
            m_logger.info(QStringLiteral("Loaded Rhombus streams for existing camera organization=%1 camera=%2 streams=%3")
                              .arg(nimbra::uuidText(candidate.organization.id), candidate.camera.uuid)
                              .arg(m_rhombusStreams.size()));
            co_return;
        }
    }
    if (failure) {
        m_rhombusConnectionError = failure;
        m_logger.warning(QStringLiteral("Rhombus camera lookup failed camera=%1").arg(wanted.cameraUUID));
    }
}

CameraRecord CameraEditorModel::probeRecord(CameraConnectionKind kind) const
{
    const nimbra::Date now = nimbra::Date::now();
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = m_name;
    record.kind = kind;
    record.transport = kind == CameraConnectionKind::uniFiProtect ? m_transport : CameraTransportMode::tcp;
    record.useSRTP = kind == CameraConnectionKind::uniFiProtect && m_useSRTP;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

void CameraEditorModel::loadUniFiProtectStreamProbes()
{
    QList<UniFiProtectSystemRecord> systems;
    if (m_inputs.uniFiSystemCatalog)
        systems = m_inputs.uniFiSystemCatalog->systems();
    std::vector<CameraStreamProbeJob> jobs;
    for (const auto& option : m_uniFiProtectStreams) {
        if (!option.channel.isUsableRTSPStream() || !m_uniFiProtectReference)
            continue;
        UniFiProtectCameraReference reference = *m_uniFiProtectReference;
        reference.channelID = option.channel.id;
        reference.channelName = option.channel.displayName();
        reference.rtspAlias = option.channel.rtspAlias;
        reference.streamURL = option.channel.streamURL;
        reference.videoWidth = option.channel.width;
        reference.videoHeight = option.channel.height;
        CameraRecord record = probeRecord(CameraConnectionKind::uniFiProtect);
        record.endpoint = reference.endpointString();
        record.uniFiProtect = reference;
        jobs.push_back(CameraStreamProbeJob::camera(record, QString::number(option.channel.id), systems));
    }
    std::optional<QString> first;
    if (const auto selected = selectedUniFiProtectStream())
        first = QString::number(selected->channel.id);
    m_streamProbes->load(std::move(jobs), first);
}

void CameraEditorModel::loadRhombusStreamProbes()
{
    if (!m_rhombusReference)
        return;
    std::vector<CameraStreamProbeJob> jobs;
    for (const auto& option : m_rhombusStreams) {
        RhombusCameraReference reference = *m_rhombusReference;
        reference.quality = option.quality;
        reference.streamURL = option.url.toString(QUrl::FullyEncoded);
        CameraRecord record = probeRecord(CameraConnectionKind::rhombus);
        record.endpoint = reference.endpointString();
        record.rhombus = reference;
        jobs.push_back(CameraStreamProbeJob::camera(record, orlentis::rawValue(option.quality), {}));
    }
    std::optional<QString> first;
    if (const auto selected = selectedRhombusStream())
        first = orlentis::rawValue(selected->quality);
    m_streamProbes->load(std::move(jobs), first);
}

} // namespace orlentis
