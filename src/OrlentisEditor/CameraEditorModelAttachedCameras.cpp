// CameraEditorModel's attached cameras: finding this computer's cameras and probing them.
#include "OrlentisEditor/CameraEditorModel.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "NimbraCore/Date.h"
#include "OrlentisEditor/CameraEditorModelInternal.h"

namespace orlentis {

void CameraEditorModel::probeAttachedCameras()
{
    if (m_kind != CameraConnectionKind::attached || !m_attachedHost || m_attachedDevices.empty()
        || !AttachedCameraDiscovery::isVideoAccessAuthorized())
        return;
    std::vector<CameraStreamProbeJob> jobs;
    const nimbra::Date now = nimbra::Date::now();
    for (const AttachedCameraDevice& device : m_attachedDevices) {
        AttachedCameraReference reference;
        if (m_attachedReference && m_attachedReference->captureDeviceID == device.id) {
            reference = *m_attachedReference;
        } else {
            reference.hostDeviceID = m_attachedHost->id;
            reference.hostDeviceName = m_attachedHost->name;
            reference.captureDeviceID = device.id;
            reference.cameraName = device.name;
            reference.format = device.defaultFormat();
            reference.audioEnabled = false;
        }
        CameraRecord record;
        record.id = QUuid::createUuid();
        record.name = device.name;
        record.kind = CameraConnectionKind::attached;
        record.endpoint = reference.endpointString();
        record.attachedCamera = reference;
        record.transport = CameraTransportMode::tcp;
        record.createdAt = now;
        record.updatedAt = now;
        jobs.push_back(CameraStreamProbeJob::camera(record, device.id, {}));
    }
    std::optional<QString> first;
    if (m_attachedReference)
        first = m_attachedReference->captureDeviceID;
    m_streamProbes->load(std::move(jobs), first);
}

QCoro::Task<void> CameraEditorModel::findAttachedCameras(bool requestAccess)
{
    if (m_isFindingAttachedCameras) {
        // A device change during a find must not be lost: one more find follows this one.
        m_attachedFindRequested = true;
        co_return;
    }
    QPointer<CameraEditorModel> self(this);
    const std::uint64_t generation = m_attachedFindGeneration;
    {
        Update update(this);
        m_isFindingAttachedCameras = true;
    }
    const auto finish = [&] {
        Update update(this);
        m_isFindingAttachedCameras = false;
    };
    auto host = m_inputs.connections.hostDevice ? m_inputs.connections.hostDevice()
                                                : std::expected<DeviceDescription, QString>(std::unexpected(QString()));
    if (!host) {
        Update update(this);
        m_attachedCamerasMessage = QStringLiteral("Orlentis could not read this device\u2019s identifier: ") + host.error();
        finish();
    } else {
        {
            Update update(this);
            m_attachedHost = *host;
        }
        const bool onAnotherHost = m_attachedReference
            && (!m_attachedReference->isValid() || m_attachedReference->hostDeviceID != m_attachedHost->id);
        bool proceed = !onAnotherHost;
        if (proceed && requestAccess && m_inputs.connections.requestVideoAccess) {
            auto asking = m_inputs.connections.requestVideoAccess();
            const bool granted = co_await std::move(asking);
            if (!self)
                co_return;
            if (!granted) {
                Update update(this);
                m_attachedCamerasMessage =
                    QStringLiteral("Camera access is disabled. Your account may not open this computer\u2019s video devices; "
                                   "add it to the \u201cvideo\u201d group, then sign in again.");
                proceed = false;
            }
        }
        if (proceed) {
            std::vector<AttachedCameraDevice> devices;
            if (m_inputs.connections.attachedCameras) {
                auto listing = m_inputs.connections.attachedCameras();
                auto listed = co_await std::move(listing);
                devices = std::move(listed);
                if (!self)
                    co_return;
            }
            Update update(this);
            m_attachedDevices = std::move(devices);
            if (generation == m_attachedFindGeneration) {
                m_attachedCamerasMessage.reset();
                if (m_attachedDevices.empty())
                    m_attachedCamerasMessage = QStringLiteral("No attached cameras were found on this device.");
                probeAttachedCameras();
            }
        }
        finish();
    }
    if (m_attachedFindRequested && generation == m_attachedFindGeneration) {
        m_attachedFindRequested = false;
        auto again = findAttachedCameras(false);
        co_await std::move(again);
    }
}

void CameraEditorModel::attachedCamerasDidChange()
{
    // Runs on its own; its result arrives as an update.
    findAttachedCameras(false);
}

} // namespace orlentis
