// CameraEditorModel's core: construction, updates and reactions, edits, resets, appearing and disappearing.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraSupport/TypedName.h"

#include "CameraSupport/FriendlyNameGenerator.h"
#include "NimbraCore/UrlComponents.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QUrl>

namespace orlentis {

using namespace cameraEditor;

namespace {

// An endpoint as the editor shows it: user info equal to the record's own credentials, which
// the editor keeps in its credential fields, is taken out.
QString endpointWithoutOwnCredentials(const CameraRecord& record)
{
    if (record.kind != CameraConnectionKind::rtsp && record.kind != CameraConnectionKind::onvif)
        return record.endpoint;
    auto components = nimbra::UrlComponents::parse(record.endpoint);
    if (!components || !components->percentEncodedUser)
        return record.endpoint;
    const auto user = components->user();
    const auto password = components->password();
    if (!user || *user != record.username || record.username.isEmpty())
        return record.endpoint;
    if (password && *password != record.password)
        return record.endpoint;
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    return components->toString();
}

} // namespace

CameraEditorModel::CameraEditorModel(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.catalog);
    m_streamProbes = std::make_unique<CameraStreamProbeQueue>(
        CameraStreamProbeQueue::kEditorTimeoutSeconds, CameraStreamProbeQueue::kEditorGap,
        CameraStreamProbeQueue::kEditorMaximumDimension, m_inputs.prober);
    connect(m_streamProbes.get(), &CameraStreamProbeQueue::statesChanged, this, &CameraEditorModel::changed);

    if (!m_inputs.camera) {
        m_name = FriendlyNameGenerator::randomName();
        m_kind = CameraConnectionKind::onvif;
    } else {
        const CameraRecord& record = *m_inputs.camera;
        // A name stored before names were checked opens as the cards show it, without its control
        // characters: raw, it would keep Save off for any other change.
        m_name = TypedName::display(record.name);
        m_kind = record.kind;
        m_endpoint = endpointWithoutOwnCredentials(record);
        m_savedEndpoint = m_endpoint;
        if (record.kind == CameraConnectionKind::rhombus)
            m_endpointDraft = record.rhombus ? record.rhombus->cameraName : kRhombusPlaceholder;
        else if (record.kind == CameraConnectionKind::uniFiProtect)
            m_endpointDraft = record.uniFiProtect ? record.uniFiProtect->cameraName : kUniFiProtectPlaceholder;
        else
            m_endpointDraft = m_endpoint;
        m_username = record.username;
        m_password = record.password;
        m_selectedProfileToken = record.profileToken;
        m_transport = record.transport;
        m_useSRTP = record.useSRTP;
        m_ptzSpeeds = record.ptzSpeeds;
        m_deviceIdentity = record.deviceIdentity;
        m_attachedReference = record.attachedCamera;
        m_uniFiProtectReference = record.uniFiProtect;
        if (record.uniFiProtect) {
            if (auto option = UniFiProtectStreamOption::fromReference(*record.uniFiProtect))
                m_uniFiProtectStreams = {*option};
            m_selectedUniFiProtectChannelID = record.uniFiProtect->channelID;
        }
        m_rhombusReference = record.rhombus;
        if (record.rhombus) {
            if (record.rhombus->streamURL) {
                const QUrl url(*record.rhombus->streamURL, QUrl::StrictMode);
                if (url.isValid() && !url.scheme().isEmpty())
                    m_rhombusStreams = {RhombusStreamOption{record.rhombus->quality, url}};
            }
            m_selectedRhombusQuality = record.rhombus->quality;
        }
        m_hasEditedName = true;
    }
    m_watched = watched();
}

CameraEditorModel::~CameraEditorModel() = default;

// MARK: - Updates and reactions

CameraEditorModel::Watched CameraEditorModel::watched() const
{
    return Watched{m_kind, m_name, m_username, m_password, m_attachedDevices, m_attachedReference, m_focusedField};
}

void CameraEditorModel::beginUpdate()
{
    if (m_updateDepth++ == 0 && !m_reacting)
        m_watched = watched();
}

void CameraEditorModel::endUpdate()
{
    if (--m_updateDepth > 0 || m_reacting)
        return;
    runReactions();
    Q_EMIT changed();
}

void CameraEditorModel::runReactions()
{
    m_reacting = true;
    for (int pass = 0; pass < kMaximumReactionPasses; ++pass) {
        const Watched before = m_watched;
        const Watched now = watched();
        if (before == now)
            break;
        m_watched = now;
        if (before.name != now.name && now.name != m_suggestedName)
            m_hasEditedName = true;
        if (before.kind != now.kind)
            switchKind(before.kind, now.kind);
        if (before.username != now.username)
            resetONVIFConnection(false);
        if (before.password != now.password)
            resetONVIFConnection(false);
        if (before.attachedDevices != now.attachedDevices)
            probeAttachedCameras();
        if (before.attachedReference != now.attachedReference) {
            if (now.attachedReference)
                m_streamProbes->invalidate(now.attachedReference->captureDeviceID);
            probeAttachedCameras();
        }
        if (before.focusedField != now.focusedField)
            focusChanged(before.focusedField, now.focusedField);
    }
    // A cycle of reactions that never settles is cut off; what it changed last counts as seen.
    m_watched = watched();
    m_reacting = false;
}

void CameraEditorModel::switchKind(CameraConnectionKind oldKind, CameraConnectionKind newKind)
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (oldKind == CameraConnectionKind::attached)
        m_endpoint.clear();
    switch (newKind) {
    case CameraConnectionKind::attached:
        m_endpoint = m_attachedReference ? m_attachedReference->endpointString() : QString();
        break;
    case CameraConnectionKind::rhombus:
        m_endpoint = m_rhombusReference ? m_rhombusReference->endpointString() : kRhombusPlaceholder;
        break;
    case CameraConnectionKind::uniFiProtect:
        m_endpoint = m_uniFiProtectReference ? m_uniFiProtectReference->endpointString() : kUniFiProtectPlaceholder;
        break;
    case CameraConnectionKind::onvif:
    case CameraConnectionKind::rtsp:
        // The examples and the choose-a-camera texts are hints, not addresses: the field starts empty.
        if (isExampleAddress(m_endpoint) || m_endpoint == kUniFiProtectPlaceholder || m_endpoint == kRhombusPlaceholder)
            m_endpoint.clear();
        break;
    }
    if (auto normalized = normalizedEndpoint(m_endpoint, newKind))
        m_endpoint = *normalized;
    if (newKind == CameraConnectionKind::rhombus)
        m_endpointDraft = m_rhombusReference ? m_rhombusReference->cameraName : kRhombusPlaceholder;
    else
        m_endpointDraft = m_endpoint;
    resetONVIFConnection(true);
    if (newKind == CameraConnectionKind::uniFiProtect) {
        resetRhombusSelection();
    } else {
        resetUniFiProtectSelection();
        if (newKind != CameraConnectionKind::rhombus)
            resetRhombusSelection();
        if (newKind == CameraConnectionKind::attached)
            probeAttachedCameras();
    }
}

void CameraEditorModel::focusChanged(std::optional<EditingField> oldField, std::optional<EditingField> newField)
{
    Update update(this);
    if (newField == EditingField::endpoint) {
        m_endpointDraft = m_endpoint;
    } else if (oldField == EditingField::endpoint) {
        commitEndpointDraft(true);
    }
}

// MARK: - Edits

void CameraEditorModel::setName(const QString& name)
{
    Update update(this);
    m_name = name;
}

void CameraEditorModel::setKind(CameraConnectionKind kind)
{
    Update update(this);
    m_kind = kind;
}

void CameraEditorModel::setEndpointDraft(const QString& draft)
{
    Update update(this);
    m_endpointDraft = draft;
}

void CameraEditorModel::setUsername(const QString& username)
{
    Update update(this);
    m_username = username;
}

void CameraEditorModel::setPassword(const QString& password)
{
    Update update(this);
    m_password = password;
}

void CameraEditorModel::setTransport(CameraTransportMode transport)
{
    Update update(this);
    m_transport = transport;
}

void CameraEditorModel::setUseSRTP(bool useSRTP)
{
    Update update(this);
    m_useSRTP = useSRTP;
}

void CameraEditorModel::setPTZSpeeds(const PTZSpeeds& speeds)
{
    Update update(this);
    m_ptzSpeeds = speeds;
}

void CameraEditorModel::setFocusedField(std::optional<EditingField> field)
{
    Update update(this);
    m_focusedField = field;
}

void CameraEditorModel::setAttachedReference(std::optional<AttachedCameraReference> reference)
{
    Update update(this);
    m_attachedReference = std::move(reference);
}

void CameraEditorModel::selectAttachedDevice(const AttachedCameraDevice& device)
{
    Update update(this);
    if (!m_attachedHost)
        return;
    if (m_attachedReference && m_attachedReference->captureDeviceID == device.id)
        return;
    AttachedCameraReference reference;
    reference.hostDeviceID = m_attachedHost->id;
    reference.hostDeviceName = m_attachedHost->name;
    reference.captureDeviceID = device.id;
    reference.cameraName = TypedName::display(device.name);
    reference.format = device.defaultFormat();
    reference.audioEnabled = m_attachedReference ? m_attachedReference->audioEnabled : false;
    m_attachedReference = reference;
    applyNameRule(device.name);
    m_endpoint = reference.endpointString();
    m_endpointDraft = m_endpoint;
}

void CameraEditorModel::setEndpointDiscoverySheet(std::optional<EndpointDiscoverySheet> sheet)
{
    Update update(this);
    m_endpointDiscoverySheet = sheet;
}

void CameraEditorModel::setShowsDiscoveryPanel(bool shows)
{
    Update update(this);
    m_showsDiscoveryPanel = shows;
}

// MARK: - Resets and the endpoint draft

bool CameraEditorModel::commitEndpointDraft(bool resetsConnection)
{
    Update update(this);
    if (m_kind == CameraConnectionKind::uniFiProtect || m_kind == CameraConnectionKind::rhombus)
        return false;
    if (m_endpointDraft == m_endpoint)
        return false;
    m_endpoint = m_endpointDraft;
    if (resetsConnection)
        resetONVIFConnection(true);
    return true;
}

void CameraEditorModel::finishEditing(const std::function<void()>& action)
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(true);
    if (action)
        action();
}

void CameraEditorModel::resetONVIFConnection(bool clearingIdentity)
{
    Update update(this);
    cancelONVIFConnect();
    m_onvifClient.reset();
    m_streamProbes->invalidate();
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    m_onvifConnectionError.reset();
    m_onvifConnectFailure.reset();
    if (m_kind != CameraConnectionKind::onvif) {
        m_selectedProfileToken.reset();
        m_deviceIdentity.reset();
    } else if (clearingIdentity) {
        m_deviceIdentity.reset();
    }
}

void CameraEditorModel::resetUniFiProtectSelection()
{
    Update update(this);
    cancelUniFiProtectLoad();
    m_hasLoadedUniFiProtectStreams = false;
    m_uniFiProtectReference.reset();
    m_uniFiProtectStreams.clear();
    m_selectedUniFiProtectChannelID.reset();
    m_uniFiProtectConnectionError.reset();
}

void CameraEditorModel::resetRhombusSelection()
{
    Update update(this);
    // A lookup still on its way belongs to the camera that is being let go.
    ++m_rhombusLoadGeneration;
    m_rhombusReference.reset();
    m_rhombusStreams.clear();
    m_selectedRhombusQuality.reset();
    m_rhombusConnectionError.reset();
}

// MARK: - Appearing and disappearing

QCoro::Task<void> CameraEditorModel::appear()
{
    if (m_inputs.camera) {
        if (m_kind == CameraConnectionKind::onvif && !m_onvifInspection && !m_isConnectingONVIF)
            connectONVIF();
        if (m_kind == CameraConnectionKind::uniFiProtect && !m_hasLoadedUniFiProtectStreams)
            loadUniFiProtectStreamsForCurrentCamera(false);
    }
    auto rhombus = loadRhombusStreamsForCurrentCameraIfNeeded();
    co_await std::move(rhombus);
}

void CameraEditorModel::disappear()
{
    Update update(this);
    cancelONVIFConnect();
    cancelUniFiProtectLoad();
    ++m_rhombusLoadGeneration;
    ++m_attachedFindGeneration;
    m_attachedFindRequested = false;
    m_streamProbes->cancel();
}

} // namespace orlentis
