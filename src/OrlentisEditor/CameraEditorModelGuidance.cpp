// The derived values of CameraEditorModel: endpoint validation, guidance, whether it can save, unsaved changes.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/UrlComponents.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QUrl>

namespace orlentis {

using namespace cameraEditor;

namespace {

const QString kONVIFDeviceServicePath = QStringLiteral("/onvif/device_service");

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
        return url ? std::optional(url->toString()) : std::nullopt;
    }
    case CameraConnectionKind::rtsp: {
        // The editor never writes credentials into the address it shows: they stay in their own
        // fields, where a later edit takes effect, and save adds them.
        const auto url = CameraEndpointNormalizer::rtspURL(text, QString(), QString());
        return url ? std::optional(url->toString()) : std::nullopt;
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

bool CameraEditorModel::isPlaceholderONVIFEndpoint() const
{
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    return url && url->toString() == kONVIFPlaceholder;
}

QString CameraEditorModel::onvifGuidanceText() const
{
    const QString trimmed = m_endpoint.trimmed();
    if (trimmed.isEmpty() || isPlaceholderONVIFEndpoint())
        return QStringLiteral("Enter a valid URL to connect to your camera.");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("The value you entered is not a valid URL.");
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("The URL must start with 'http://' or 'https://'.");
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
    if (!m_onvifProfiles.isEmpty())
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
    case CameraConnectionKind::rtsp:
    case CameraConnectionKind::attached: return std::nullopt;
    }
    return std::nullopt;
}

bool CameraEditorModel::canSave() const
{
    if (isBlank(m_name))
        return false;
    switch (m_kind) {
    case CameraConnectionKind::onvif:
        return normalizedEndpoint(m_endpoint, m_kind).has_value() && !isPlaceholderONVIFEndpoint();
    case CameraConnectionKind::rtsp:
        return normalizedEndpoint(m_endpoint, m_kind).has_value() && m_endpoint.trimmed() != kRTSPPlaceholder;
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
        if (m_name != record->name || m_kind != record->kind || m_endpoint != m_savedEndpoint)
            return true;
        if (m_username != record->username || m_password != record->password)
            return true;
        if (m_selectedProfileToken != record->profileToken)
            return true;
        if (m_transport != record->transport || m_useSRTP != record->useSRTP)
            return true;
        if (m_ptzSpeeds != record->ptzSpeeds)
            return true;
        if (m_uniFiProtectReference != record->uniFiProtect || m_attachedReference != record->attachedCamera)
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
    if (m_hasEditedName || m_kind != CameraConnectionKind::onvif)
        return true;
    if (!m_username.isEmpty() || !m_password.isEmpty())
        return true;
    if (m_endpoint != kONVIFPlaceholder && m_endpoint != kRTSPPlaceholder && m_endpoint != kUniFiProtectPlaceholder
        && m_endpoint != kRhombusPlaceholder && !m_endpoint.isEmpty())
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
