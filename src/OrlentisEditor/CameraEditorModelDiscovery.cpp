// CameraEditorModel's discovery: opening it, and applying the ONVIF, RTSP, Protect or Rhombus camera it found.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraPersistence/LocalNetworkAddress.h"
#include "CameraSupport/AppLog.h"
#include "CameraSupport/FriendlyNameGenerator.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QHostAddress>

#include <algorithm>

namespace orlentis {

using namespace cameraEditor;

namespace {

const QString kUniFiRTSPOffText = QStringLiteral(
    "RTSP is not enabled for this UniFi Protect camera. Enable RTSP for a quality in UniFi Protect, then reload the "
    "streams in Orlentis.");

// A host whose answer to unauthenticated discovery may receive stored credentials.
bool isLocalHost(const QString& host)
{
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    if (address.setAddress(bare) && address.isLoopback())
        return true;
    return LocalNetworkAddress::isLocalNetworkHost(host);
}

} // namespace

// MARK: - Opening discovery

// Discovery starts (where it has a start) after the typed endpoint is committed, so what it
// finds is compared against the address the person sees.
void CameraEditorModel::presentDiscovery(EndpointDiscoverySheet sheet, const std::function<void()>& start)
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (start)
        start();
    if (usesDiscoveryPanel())
        m_showsDiscoveryPanel = true;
    else
        m_endpointDiscoverySheet = sheet;
}

void CameraEditorModel::openONVIFDiscovery()
{
    if (m_inputs.camera)
        return;
    presentDiscovery(EndpointDiscoverySheet::onvif, [this] {
        if (m_inputs.onvifDiscovery)
            m_inputs.onvifDiscovery->start();
    });
}

void CameraEditorModel::openRTSPScan()
{
    if (m_inputs.camera)
        return;
    presentDiscovery(EndpointDiscoverySheet::rtsp, {});
}

void CameraEditorModel::openUniFiProtectDiscovery()
{
    presentDiscovery(EndpointDiscoverySheet::uniFiProtect, m_inputs.startUniFiProtectDiscovery);
}

void CameraEditorModel::openRhombusDiscovery()
{
    presentDiscovery(EndpointDiscoverySheet::rhombus, {});
}

void CameraEditorModel::openDiscovery()
{
    switch (m_kind) {
    case CameraConnectionKind::onvif: openONVIFDiscovery(); break;
    case CameraConnectionKind::rtsp: openRTSPScan(); break;
    case CameraConnectionKind::uniFiProtect: openUniFiProtectDiscovery(); break;
    case CameraConnectionKind::rhombus: openRhombusDiscovery(); break;
    case CameraConnectionKind::attached: break;
    }
}

QString CameraEditorModel::rawValue(EndpointDiscoverySheet sheet)
{
    switch (sheet) {
    case EndpointDiscoverySheet::onvif: return QStringLiteral("onvif");
    case EndpointDiscoverySheet::rtsp: return QStringLiteral("rtsp");
    case EndpointDiscoverySheet::uniFiProtect: return QStringLiteral("uniFiProtect");
    case EndpointDiscoverySheet::rhombus: return QStringLiteral("rhombus");
    }
    return {};
}

std::optional<CameraEditorModel::EndpointDiscoverySheet> CameraEditorModel::endpointDiscoverySheet(QStringView rawValue)
{
    for (auto sheet : {EndpointDiscoverySheet::onvif, EndpointDiscoverySheet::rtsp, EndpointDiscoverySheet::uniFiProtect,
                       EndpointDiscoverySheet::rhombus})
        if (CameraEditorModel::rawValue(sheet) == rawValue)
            return sheet;
    return std::nullopt;
}

// MARK: - Applying what discovery found

void CameraEditorModel::applyNameRule(const QString& suggested)
{
    if (m_inputs.camera || m_hasEditedName)
        return;
    if (const QString readable = suggestedName(suggested); !readable.isEmpty()) {
        m_name = readable;
        m_suggestedName = readable;
    }
}

std::optional<CameraEditorModel::CredentialSource> CameraEditorModel::credentialSource() const
{
    // Discovery is unauthenticated: anyone can answer with a known camera's endpoint reference.
    // Stored credentials go only to the address they were stored for, on the local network.
    const auto key = CameraEndpointNormalizer::onvifMatchKey(m_endpoint);
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    if (!key || !url || !isLocalHost(url->host().value_or(QString())))
        return std::nullopt;
    for (const CameraRecord& other : otherCamerasOnDevice()) {
        if (other.username.isEmpty() && other.password.isEmpty())
            continue;
        if (CameraEndpointNormalizer::onvifMatchKey(other.endpoint) != key)
            continue;
        return CredentialSource{other.name, other.username, other.password, m_endpoint};
    }
    return std::nullopt;
}

void CameraEditorModel::applyDiscoveredONVIFCamera(const DiscoveredOnvifCamera& camera)
{
    Update update(this);
    // The previous device's connect, identity and previews must not reach this one: a late
    // connect would reset the endpoint, and cached previews are keyed by profile tokens that
    // other devices use too.
    resetONVIFConnection(true);
    const QString serviceText = camera.serviceURL.toString();
    const auto normalized = CameraEndpointNormalizer::onvifURL(serviceText);
    const QString endpointText = normalized ? normalized->toString() : serviceText;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::onvif;
    m_endpoint = endpointText;
    m_endpointDraft = endpointText;
    m_deviceIdentity = CameraDeviceIdentity().merged(camera.deviceIdentity);
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    m_onvifConnectionError.reset();
    m_onvifConnectFailure.reset();
    m_selectedProfileToken.reset();
    resetUniFiProtectSelection();
    resetRhombusSelection();
    QString suggested = suggestedName(camera.name);
    if (suggested.isEmpty()) {
        const QString host = camera.serviceURL.host().trimmed();
        const QString address = host.isEmpty() ? serviceText.trimmed() : host;
        suggested = suggestedName(camera.deviceIdentity.model.value_or(QString()));
        if (suggested.isEmpty())
            suggested = address.isEmpty() ? FriendlyNameGenerator::randomName() : QStringLiteral("Camera ") + address;
    }
    applyNameRule(suggested);
    bool reused = false;
    m_credentialSource.reset();
    if (m_username.isEmpty() && m_password.isEmpty()) {
        if (auto source = credentialSource()) {
            m_username = source->username;
            m_password = source->password;
            m_credentialSource = source;
            reused = true;
        }
    }
    m_logger.info(QStringLiteral("Applied discovered ONVIF camera endpoint=%1 identityPresent=%2 credentialsReused=%3")
                      .arg(AppLog::redactedURL(serviceText), flag(!camera.deviceIdentity.isEmpty()), flag(reused)));
}

void CameraEditorModel::applyScannedRTSPService(const LocalPortScanResult& result)
{
    Update update(this);
    const QString endpointText = result.rtspURLString();
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::rtsp;
    m_endpoint = endpointText;
    m_endpointDraft = endpointText;
    resetONVIFConnection(true);
    resetUniFiProtectSelection();
    resetRhombusSelection();
    applyNameRule(QStringLiteral("Camera ") + result.host);
    m_logger.info(QStringLiteral("Applied scanned RTSP service endpoint=%1 interface=%2")
                      .arg(AppLog::redactedURL(endpointText), result.interfaceName));
}

void CameraEditorModel::applyUniFiProtectCamera(const UniFiProtectCameraCandidate& candidate)
{
    Update update(this);
    cancelUniFiProtectLoad();
    m_hasLoadedUniFiProtectStreams = true;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::uniFiProtect;
    m_uniFiProtectStreams = boundedStreams(candidate.streams, m_logger);
    const auto usable = firstUsableStream(m_uniFiProtectStreams);
    m_selectedUniFiProtectChannelID = usable ? std::optional(usable->channel.id) : std::nullopt;
    m_uniFiProtectReference = candidate.reference(m_selectedUniFiProtectChannelID);
    m_endpoint = m_uniFiProtectReference->endpointString();
    m_endpointDraft = candidate.camera.displayName();
    m_uniFiProtectConnectionError.reset();
    resetONVIFConnection(true);
    resetRhombusSelection();
    applyNameRule(candidate.camera.displayName());
    const auto selected = selectedUniFiProtectStream();
    if (!selected || !selected->channel.isUsableRTSPStream())
        m_uniFiProtectConnectionError = kUniFiRTSPOffText;
    loadUniFiProtectStreamProbes();
    const auto usableCount = std::ranges::count_if(
        m_uniFiProtectStreams, [](const UniFiProtectStreamOption& option) { return option.channel.isUsableRTSPStream(); });
    m_logger.info(QStringLiteral("Applied UniFi Protect camera system=%1 camera=%2 streams=%3 usableStreams=%4")
                      .arg(nimbra::uuidText(candidate.system.id), candidate.camera.id)
                      .arg(m_uniFiProtectStreams.size())
                      .arg(usableCount));
}

void CameraEditorModel::applyRhombusCamera(const RhombusCameraCandidate& candidate)
{
    Update update(this);
    ++m_rhombusLoadGeneration;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::rhombus;
    m_rhombusStreams = candidate.streams;
    const auto defaultStream = candidate.defaultStream();
    m_selectedRhombusQuality = defaultStream ? std::optional(defaultStream->quality) : std::nullopt;
    m_rhombusReference = candidate.reference(m_selectedRhombusQuality);
    m_endpoint = m_rhombusReference->endpointString();
    m_endpointDraft = candidate.camera.displayName();
    if (candidate.hasUsableStream())
        m_rhombusConnectionError.reset();
    else
        m_rhombusConnectionError = kRhombusNoRawStreamText;
    resetONVIFConnection(true);
    resetUniFiProtectSelection();
    applyNameRule(candidate.camera.displayName());
    loadRhombusStreamProbes();
    m_logger.info(QStringLiteral("Applied Rhombus camera organization=%1 camera=%2 streams=%3")
                      .arg(nimbra::uuidText(candidate.organization.id), candidate.camera.uuid)
                      .arg(m_rhombusStreams.size()));
}

} // namespace orlentis
