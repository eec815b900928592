#pragma once

#include "AttachedCameras/AttachedCameraDevice.h"
#include "AttachedCameras/AttachedCaptureBackend.h"
#include "Models/AttachedCameraReference.h"
#include "Models/OrlentisError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Lists the cameras attached to this computer with the formats offered for each, and checks that
// a stored reference belongs to this computer. Every call asks the backend afresh.
class AttachedCameraDiscovery {
public:
    static constexpr int kCandidateFrameRates[] = {15, 24, 25, 30, 60};

    static bool isSupported() { return true; }
    // Linux has no per-application camera permission: access is the device node's file mode.
    // Refused only when video nodes exist and every one of them refuses this user.
    static bool isVideoAccessAuthorized();
    static QCoro::Task<bool> requestVideoAccess();

    // Connected cameras sorted by name (case-insensitive, numbers by value); any thread.
    static std::vector<AttachedCameraDevice> cameras();
    static std::expected<void, OrlentisError> validateHost(const AttachedCameraReference& reference,
                                                          const QString& hostDeviceID);

    static std::vector<std::shared_ptr<AttachedCaptureDevice>> connectedVideoDevices();
    static std::shared_ptr<AttachedMicrophone> defaultMicrophone();
    // The offered formats: each size at each candidate rate one of its ranges includes, over the
    // layouts the session can capture.
    static std::vector<AttachedCameraFormat> supportedFormats(const std::vector<AttachedCaptureDeviceFormat>& formats);
    static std::optional<AttachedCameraFormat> preferredFormat(const std::vector<AttachedCameraFormat>& formats);

    // The backend every call uses: V4L2 and the sound server unless a test or tool installs its own
    // (the synthetic devices, for one).
    static std::shared_ptr<AttachedCaptureBackend> backend();
    static void setBackend(std::shared_ptr<AttachedCaptureBackend> backend);

    AttachedCameraDiscovery() = delete;
};

} // namespace orlentis
