// CameraEditorModel's save and close: validating, building the record and storing it in the catalog.
#include "OrlentisEditor/CameraEditorModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraSupport/AppLog.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace orlentis {

using namespace cameraEditor;

namespace {

const QString kCameraGoneText = QStringLiteral("This camera no longer exists.");

QString rawKind(CameraConnectionKind kind)
{
    return rawValue(kind);
}

} // namespace

QString CameraEditorModel::endpointForLog(const QString& text) const
{
    // Text that does not parse as a URL may still hold credentials or tokens: it is redacted too.
    return AppLog::redactedURL(text.trimmed());
}

void CameraEditorModel::save()
{
    if (m_isSaving || m_isClosed)
        return;
    Update update(this);
    const auto refuse = [&] {
        m_logger.warning(QStringLiteral("Refusing to save camera with invalid endpoint kind=%1 endpoint=%2")
                             .arg(rawKind(m_kind), endpointForLog(m_endpoint)));
    };
    const bool keepsCredentials = m_kind == CameraConnectionKind::onvif || m_kind == CameraConnectionKind::rtsp;
    if (nameProblem() || (keepsCredentials && usernameProblem())) {
        // The buttons are disabled for these already; the state may have changed since they were drawn.
        m_logger.warning(QStringLiteral("Refusing to save camera whose name or user name cannot be saved kind=%1")
                             .arg(rawKind(m_kind)));
        return;
    }
    const auto normalized = normalizedEndpoint(m_endpoint, m_kind);
    if (!normalized)
        return refuse();
    if (keepsCredentials && isExampleAddress(m_endpoint))
        return refuse();
    if (m_kind == CameraConnectionKind::uniFiProtect) {
        const auto selected = selectedUniFiProtectStream();
        const bool usable = (m_uniFiProtectReference && m_uniFiProtectReference->hasUsableRTSPReference())
            || (selected && selected->channel.isUsableRTSPStream());
        if (!usable)
            return refuse();
    }
    if (m_kind == CameraConnectionKind::rhombus) {
        if (!m_rhombusReference || (!selectedRhombusStream() && !m_rhombusReference->streamURL))
            return refuse();
    }
    QString endpointText = *normalized;
    if (m_kind == CameraConnectionKind::rtsp) {
        // The only place the credentials join the RTSP address: the stored form carries them
        // when the address has none of its own.
        const auto withCredentials = CameraEndpointNormalizer::rtspURL(m_endpoint, m_username, m_password);
        if (!withCredentials)
            return refuse();
        endpointText = withCredentials->toString();
    }

    applySelectedUniFiProtectStream();
    applySelectedRhombusStream();
    // The selection step may move the reference to the chosen stream: the stored endpoint must
    // name that same stream.
    if (m_kind == CameraConnectionKind::uniFiProtect || m_kind == CameraConnectionKind::rhombus)
        endpointText = normalizedEndpoint(m_endpoint, m_kind).value_or(endpointText);

    CameraRecord record;
    const nimbra::Date now = nimbra::Date::now();
    CameraOrientation orientation = CameraOrientation::identity();
    if (m_inputs.camera) {
        // The stored record, not the copy the editor opened with: an orientation changed in
        // playback meanwhile stays, and a camera deleted meanwhile is not created again.
        const auto& cameras = m_inputs.catalog->cameras();
        const auto stored = std::ranges::find(cameras, m_inputs.camera->id, &CameraRecord::id);
        if (stored == cameras.end()) {
            m_saveError = kCameraGoneText;
            m_logger.warning(QStringLiteral("Refusing to save camera that no longer exists id=%1")
                                 .arg(nimbra::uuidText(m_inputs.camera->id)));
            Q_EMIT saveFinished(false);
            return;
        }
        orientation = stored->orientation;
        record.id = m_inputs.camera->id;
        record.createdAt = m_inputs.camera->createdAt;
    } else {
        record.id = QUuid::createUuid();
        record.createdAt = now;
    }
    record.name = m_name.trimmed();
    record.kind = m_kind;
    record.endpoint = endpointText;
    record.username = keepsCredentials ? m_username : QString();
    record.password = keepsCredentials ? m_password : QString();
    if (m_kind == CameraConnectionKind::onvif) {
        record.profileToken = m_selectedProfileToken;
        if (m_deviceIdentity && !m_deviceIdentity->isEmpty())
            record.deviceIdentity = m_deviceIdentity;
    }
    if (m_kind == CameraConnectionKind::uniFiProtect)
        record.uniFiProtect = m_uniFiProtectReference;
    if (m_kind == CameraConnectionKind::rhombus)
        record.rhombus = m_rhombusReference;
    if (m_kind == CameraConnectionKind::attached)
        record.attachedCamera = m_attachedReference;
    record.transport = m_transport;
    record.useSRTP = m_kind == CameraConnectionKind::uniFiProtect && m_useSRTP;
    record.orientation = orientation;
    record.ptzSpeeds = m_ptzSpeeds;
    record.updatedAt = now;

    m_isSaving = true;
    m_saveError.reset();
    runSave(QPointer(this), record, endpointText);
}

QCoro::Task<void> CameraEditorModel::runSave(QPointer<CameraEditorModel> self, CameraRecord record, QString endpointText)
{
    auto writing = self->m_inputs.catalog->upsert(record);
    const auto written = co_await writing;
    if (!self)
        co_return;
    CameraEditorModel& model = *self;
    {
        Update update(&model);
        model.m_isSaving = false;
        if (!written) {
            // The catalog refused the write (a managed Space, a failing disk): the editor stays
            // open with the reason, and the host hears of no save.
            model.m_saveError = written.error().sentence(QStringLiteral("The camera"));
            model.m_logger.error(QStringLiteral("Failed to save camera id=%1 kind=%2 error=%3")
                                     .arg(nimbra::uuidText(record.id), rawKind(record.kind), written.error().message()));
        } else {
            model.m_isClosed = true;
        }
    }
    if (!written) {
        Q_EMIT model.saveFinished(false);
        co_return;
    }
    if (model.m_inputs.onSaved)
        model.m_inputs.onSaved(record.id);
    if (!self)
        co_return;
    model.m_logger.info(QStringLiteral("Saved camera id=%1 kind=%2 endpoint=%3 profileSelected=%4")
                            .arg(nimbra::uuidText(record.id), rawKind(record.kind), AppLog::redactedURL(endpointText),
                                 flag(record.profileToken.has_value())));
    Q_EMIT model.saveFinished(true);
    if (!self)
        co_return;
    if (model.m_inputs.onClose)
        model.m_inputs.onClose(true);
    else
        Q_EMIT model.dismissRequested(true);
}

void CameraEditorModel::close()
{
    {
        Update update(this);
        m_isClosed = true;
    }
    if (m_inputs.onClose)
        m_inputs.onClose(false);
    else
        Q_EMIT dismissRequested(false);
}

} // namespace orlentis
