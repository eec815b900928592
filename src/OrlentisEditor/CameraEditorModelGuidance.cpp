// The derived values of CameraEditorModel: endpoint validation, guidance, whether it can save, unsaved changes.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraSupport/TypedName.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/UrlComponents.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QUrl>

#include <algorithm>
#include <tuple>

namespace orlentis {

using namespace cameraEditor;

namespace {

const QString kONVIFDeviceServicePath = QStringLiteral("/onvif/device_service");

// The port digits of a typed address, as written; none when it names no port.
std::optional<QStringView> writtenPort(QStringView address)
{
    const qsizetype schemeEnd = address.indexOf(u"://");
    qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = start;
    while (end < address.size() && !QStringView(u"/?#").contains(address[end]))
        ++end;
    QStringView authority = address.sliced(start, end - start);
    authority = authority.sliced(authority.lastIndexOf(u'@') + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        authority = authority.sliced(close + 1);
    }
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    return authority.sliced(colon + 1);
}

// Why an address the normalizer refuses cannot be used, as specific as a person needs to fix it.
QString addressProblem(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (std::ranges::any_of(trimmed, [](QChar c) { return c.isSpace(); }))
        return QStringLiteral("Remove the spaces from the address.");
    if (const auto port = writtenPort(trimmed); port && !port->isEmpty()) {
        bool isNumber = false;
        const int value = port->toInt(&isNumber);
        const bool digitsOnly = std::ranges::all_of(*port, [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digitsOnly || !isNumber || value < 1 || value > 65535)
            return QStringLiteral("The port must be a number from 1 to 65535.");
    }
    return QStringLiteral("The value you entered is not a valid URL.");
}

bool isRTSPScheme(const nimbra::UrlComponents& url)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    return scheme == u"rtsp" || scheme == u"rtsps";
}

// The device service answers SOAP over HTTP only; an address written with another scheme would be
// saved as an ONVIF camera that can never connect.
bool isWebScheme(const nimbra::UrlComponents& url)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

// MARK: - Derived values

std::optional<QString> CameraEditorModel::credentialsNote() const
{
    if (!m_credentialSource || m_credentialSource->username != m_username || m_credentialSource->password != m_password
        || m_credentialSource->endpoint != m_endpoint || m_kind != CameraConnectionKind::onvif)
        return std::nullopt;
    return QStringLiteral("Using the credentials of %1").arg(m_credentialSource->cameraName);
}

std::optional<QString> CameraEditorModel::normalizedEndpoint(const QString& text, CameraConnectionKind kind) const
{
    switch (kind) {
    case CameraConnectionKind::onvif: {
        const auto url = CameraEndpointNormalizer::onvifURL(text);
        return url && isWebScheme(*url) ? std::optional(url->toString()) : std::nullopt;
    }
    case CameraConnectionKind::rtsp: {
        // The editor never writes credentials into the address it shows: they stay in their own
        // fields, where a later edit takes effect, and save adds them.
        const auto url = CameraEndpointNormalizer::rtspURL(text, QString(), QString());
        return url && isRTSPScheme(*url) ? std::optional(url->toString()) : std::nullopt;
    }
    case CameraConnectionKind::uniFiProtect:
        return m_uniFiProtectReference ? std::optional(m_uniFiProtectReference->endpointString()) : std::nullopt;
    case CameraConnectionKind::rhombus:
        return m_rhombusReference ? std::optional(m_rhombusReference->endpointString()) : std::nullopt;
    case CameraConnectionKind::attached:
        if (m_attachedReference && m_attachedReference->isValid())
            return m_attachedReference->endpointString();
        return std::nullopt;
    }
    return std::nullopt;
}

const QString& CameraEditorModel::typedEndpoint() const
{
    const bool typed = m_kind == CameraConnectionKind::onvif || m_kind == CameraConnectionKind::rtsp;
    return typed ? m_endpointDraft : m_endpoint;
}

bool CameraEditorModel::isExampleAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == kONVIFPlaceholder || trimmed == kRTSPPlaceholder)
        return true;
    // Typed shorter ("10.11.12.13:80"), the normalizers write the example out.
    const auto onvif = CameraEndpointNormalizer::onvifURL(trimmed);
    if (onvif && onvif->toString() == kONVIFPlaceholder)
        return true;
    const auto rtsp = CameraEndpointNormalizer::rtspURL(trimmed, QString(), QString());
    return rtsp && rtsp->toString() == kRTSPPlaceholder;
}

bool CameraEditorModel::isPlaceholderONVIFEndpoint() const
{
    return isExampleAddress(typedEndpoint());
}

std::optional<QString> CameraEditorModel::connectBlocker() const
{
    if (!normalizedEndpoint(typedEndpoint(), CameraConnectionKind::onvif) || isPlaceholderONVIFEndpoint()
        || usernameProblem())
        return onvifGuidanceText();
    return std::nullopt;
}

QString CameraEditorModel::onvifGuidanceText() const
{
    const QString& address = typedEndpoint();
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || isPlaceholderONVIFEndpoint())
        return QStringLiteral("Enter the camera's address.");
    // An address Connect and Save refuse is said to be invalid, whatever a URL parser makes of it.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !CameraEndpointNormalizer::onvifURL(address))
        return addressProblem(trimmed);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("The URL must start with 'http://' or 'https://'.");
    if (usernameProblem())
        return QStringLiteral("Correct the user name to connect.");
    // After a failed connect the guidance says what failed, never that all looks good; Save stays
    // possible (a camera may be added before it can be reached), so it says what adding means. A
    // login refused for blank credentials is left to the rules that ask for them.
    const bool blankCredentials = isBlank(m_username) || isBlank(m_password);
    // What the last connect found belongs to its address, not to one being typed over it.
    const bool connectedAddress = address == m_endpoint;
    if (connectedAddress && m_onvifConnectFailure && !m_isConnectingONVIF
        && !(*m_onvifConnectFailure == ONVIFConnectFailure::refusedLogin && blankCredentials)) {
        switch (*m_onvifConnectFailure) {
        case ONVIFConnectFailure::refusedLogin:
            return QStringLiteral("The camera refused this user name or password. Correct them and connect again; "
                                  "added as it is, the camera will not play.");
        case ONVIFConnectFailure::notONVIF:
            return QStringLiteral("This address did not answer as an ONVIF camera. Check it and connect again; added "
                                  "as it is, the camera will not play.");
        case ONVIFConnectFailure::other:
            return QStringLiteral("The camera did not connect; the details say why. Connect again when it can answer.");
        }
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path != kONVIFDeviceServicePath)
        return QStringLiteral(
            "Most ONVIF cameras require the path '/onvif/device_service'. Are you certain this URL is correct?");
    if (isBlank(m_username))
        return QStringLiteral("Enter your camera username.");
    if (isBlank(m_password))
        return QStringLiteral("Enter your camera password.");
    if (connectedAddress && !m_onvifProfiles.isEmpty())
        return QStringLiteral("Connected. Choose a stream below.");
    return QStringLiteral("Looks good. Connect to load the camera's streams, then select one.");
}

QString CameraEditorModel::uniFiProtectGuidanceText() const
{
    if (!m_uniFiProtectReference)
        return QStringLiteral("Use the discovery button to select a camera from a configured UniFi Protect system.");
    const auto selected = selectedUniFiProtectStream();
    if ((selected && selected->channel.isUsableRTSPStream()) || m_uniFiProtectReference->hasUsableRTSPReference())
        return QStringLiteral("Selected. Choose a stream or keep the default selection.");
    return QStringLiteral(
        "RTSP is not enabled for the selected stream. Enable RTSP for this quality in UniFi Protect, then reload the "
        "streams in Orlentis.");
}

QString CameraEditorModel::rhombusGuidanceText() const
{
    if (!m_rhombusReference)
        return QStringLiteral(
            "Choose a camera from a connected Rhombus organization. Video plays over your local network from the "
            "camera's raw stream.");
    if (selectedRhombusStream() || m_rhombusReference->streamURL)
        return QStringLiteral("Selected. Choose a quality or keep the default selection.");
    return kRhombusNoRawStreamText;
}

std::optional<QString> CameraEditorModel::guidanceText() const
{
    switch (m_kind) {
    case CameraConnectionKind::onvif: return onvifGuidanceText();
    case CameraConnectionKind::uniFiProtect: return uniFiProtectGuidanceText();
    case CameraConnectionKind::rhombus: return rhombusGuidanceText();
    case CameraConnectionKind::rtsp: return rtspAddressProblem();
    case CameraConnectionKind::attached: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> CameraEditorModel::nameProblem() const
{
    if (isBlank(m_name))
        return QStringLiteral("Enter a name for the camera.");
    // Save trims the name: white space at its ends is no problem.
    return TypedName::problem(m_name.trimmed());
}

std::optional<QString> CameraEditorModel::usernameProblem() const
{
    return TypedName::problem(m_username, TypedName::kUserNameLimit, u"user name");
}

std::optional<QString> CameraEditorModel::rtspAddressProblem() const
{
    const QString& address = typedEndpoint();
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || isExampleAddress(address))
        return QStringLiteral("Enter the camera's RTSP address.");
    const auto url = CameraEndpointNormalizer::rtspURL(address, QString(), QString());
    if (!url)
        return addressProblem(trimmed);
    if (!isRTSPScheme(*url))
        return QStringLiteral("An RTSP address starts with rtsp:// or rtsps://.");
    return std::nullopt;
}

std::optional<QString> CameraEditorModel::saveBlocker() const
{
    if (canSave())
        return std::nullopt;
    if (isBlank(m_name))
        return nameProblem();
    if (nameProblem())
        return QStringLiteral("Correct the camera name.");
    switch (m_kind) {
    case CameraConnectionKind::onvif:
        if (!normalizedEndpoint(typedEndpoint(), m_kind) || isPlaceholderONVIFEndpoint())
            return onvifGuidanceText();
        break;
    case CameraConnectionKind::rtsp:
        if (const auto problem = rtspAddressProblem())
            return problem;
        break;
    case CameraConnectionKind::uniFiProtect: return uniFiProtectGuidanceText();
    case CameraConnectionKind::rhombus: return rhombusGuidanceText();
    case CameraConnectionKind::attached: return QStringLiteral("Choose a camera attached to this computer.");
    }
    return QStringLiteral("Correct the user name.");
}

bool CameraEditorModel::canSave() const
{
    if (nameProblem())
        return false;
    switch (m_kind) {
    case CameraConnectionKind::onvif:
        return normalizedEndpoint(typedEndpoint(), m_kind).has_value() && !isPlaceholderONVIFEndpoint()
            && !usernameProblem();
    case CameraConnectionKind::rtsp:
        return !rtspAddressProblem() && !usernameProblem();
    case CameraConnectionKind::uniFiProtect: {
        if (!m_uniFiProtectReference)
            return false;
        const auto selected = selectedUniFiProtectStream();
        return (selected && selected->channel.isUsableRTSPStream()) || m_uniFiProtectReference->hasUsableRTSPReference();
    }
    case CameraConnectionKind::rhombus:
        return m_rhombusReference && (selectedRhombusStream() || m_rhombusReference->streamURL);
    case CameraConnectionKind::attached:
        return m_attachedReference && m_attachedReference->isValid();
    }
    return false;
}

bool CameraEditorModel::hasUnsavedChanges() const
{
    // An address typed but not yet committed is work the user would lose.
    const bool editsAddress = m_kind == CameraConnectionKind::onvif || m_kind == CameraConnectionKind::rtsp;
    if (editsAddress && m_endpointDraft != m_endpoint)
        return true;
    if (const auto& record = m_inputs.camera) {
        // The name as it opened, cleaned: cleaning it is no change of the person's.
        if (m_name != TypedName::display(record->name) || m_kind != record->kind || m_endpoint != m_savedEndpoint)
            return true;
        if (m_username != record->username || m_password != record->password)
            return true;
        if (m_selectedProfileToken != record->profileToken)
            return true;
        if (m_transport != record->transport || m_useSRTP != record->useSRTP)
            return true;
        if (m_ptzSpeeds != record->ptzSpeeds)
            return true;
        // The console's aliases, addresses and names follow it on every load; the camera and
        // quality are what a person chose.
        const auto chosenProtect = [](const std::optional<UniFiProtectCameraReference>& reference) {
            return reference ? std::optional(std::tuple(reference->systemID, reference->cameraID, reference->channelID))
                             : std::nullopt;
        };
        if (chosenProtect(m_uniFiProtectReference) != chosenProtect(record->uniFiProtect)
            || m_attachedReference != record->attachedCamera)
            return true;
        const auto quality = [](const std::optional<RhombusCameraReference>& reference) {
            return reference ? std::optional(reference->quality) : std::nullopt;
        };
        const auto cameraUUID = [](const std::optional<RhombusCameraReference>& reference) {
            return reference ? std::optional(reference->cameraUUID) : std::nullopt;
        };
        return quality(m_rhombusReference) != quality(record->rhombus)
            || cameraUUID(m_rhombusReference) != cameraUUID(record->rhombus);
    }
    // A new camera: the kind chosen, the examples and the choose-a-camera texts are nothing entered.
    if (m_hasEditedName || !m_username.isEmpty() || !m_password.isEmpty())
        return true;
    if (!m_endpoint.isEmpty() && !isExampleAddress(m_endpoint) && m_endpoint != kUniFiProtectPlaceholder
        && m_endpoint != kRhombusPlaceholder)
        return true;
    if (m_transport != CameraTransportMode::tcp || m_useSRTP || m_ptzSpeeds != PTZSpeeds())
        return true;
    return m_uniFiProtectReference || m_rhombusReference || m_attachedReference;
}

int CameraEditorModel::rtspScanPort() const
{
    QString text = isBlank(m_endpointDraft) ? m_endpoint : m_endpointDraft;
    if (!text.contains(QStringLiteral("://"), Qt::CaseInsensitive))
        text.prepend(QStringLiteral("rtsp://"));
    const auto components = nimbra::UrlComponents::parse(text);
    if (!components || !components->port || *components->port < 1 || *components->port > 65535)
        return 554;
    return *components->port;
}

QList<CameraRecord> CameraEditorModel::otherCamerasOnDevice() const
{
    if (m_kind != CameraConnectionKind::onvif)
        return {};
    QList<CameraRecord> cameras = m_inputs.catalog->onvifCameras(m_endpoint, m_deviceIdentity);
    if (m_inputs.camera) {
        const QUuid own = m_inputs.camera->id;
        cameras.removeIf([&](const CameraRecord& record) { return record.id == own; });
    }
    return cameras;
}

} // namespace orlentis
