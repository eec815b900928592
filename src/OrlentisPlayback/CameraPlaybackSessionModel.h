#pragma once

#include "CameraPlayback/LivePlaybackViewModel.h"
#include "LiveStreaming/LivePlaybackIssue.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "Models/CameraOrientation.h"
#include "CameraPersistence/StoreError.h"
#include "Models/CameraRecord.h"
#include "Models/PTZSpeeds.h"
#include "Models/ManagedDevicePolicy.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraPTZController.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class CameraCatalog;
class UniFiProtectSystemCatalog;

// One camera playing on screen: owns the camera's live playback and PTZ controller, mirrors the
// playback's state for the views and sits in a process-wide weak registry, through which quitting
// stops all playback at once. Its owner starts and stops it. Main thread only.
class CameraPlaybackSessionModel : public QObject {
    Q_OBJECT

public:
    // What a session model is built from; `standard` gives the real playback and stores.
    struct Environment {
        LivePlaybackViewModel::Dependencies playback;
        // The PTZ controller's controller maker, stored mode and Protect systems; `permits` below
        // stands in for its empty `permits`.
        CameraPTZController::Dependencies ptz;
        std::function<std::shared_ptr<CameraCaptureController>(const CameraRecord&)> makeCapture;
        std::function<bool(ManagedFeature)> permits; // empty: the process-wide gate

        static Environment standard(UniFiProtectSystemCatalog* uniFiSystems);
    };

    CameraPlaybackSessionModel(QUuid id, CameraRecord camera, std::optional<CameraOrientation> orientation,
                               CameraCatalog* cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                               QObject* parent = nullptr);
    CameraPlaybackSessionModel(QUuid id, CameraRecord camera, std::optional<CameraOrientation> orientation,
                               double initialAspectRatio, Environment environment, QObject* parent = nullptr);
    ~CameraPlaybackSessionModel() override;

    const QUuid& id() const { return m_id; }
    const CameraRecord& camera() const { return m_camera; }
    LivePlaybackViewModel& playback() { return *m_playback; }
    CameraPTZController& ptz() { return *m_ptz; }
    CameraCaptureController& capture() { return *m_capture; }

    // Called with the camera's id for every observed picture size that is finite and 1...32768 on
    // each side, the current one first; the owner persists it.
    void setVideoDimensionsChanged(std::function<void(QUuid, QSizeF)> callback);

    double sourceAspectRatio() const { return m_sourceAspectRatio; }
    const CameraOrientation& orientation() const { return m_orientation; }
    void setOrientation(const CameraOrientation& orientation);
    // The outcome of writing the orientation or the PTZ speeds, with what is stored after it: a
    // change that could not be saved goes back to the stored value and the panel says why (the
    // orientation on its settings line, the speeds on the PTZ status line); a saved one clears that.
    void orientationSaved(const std::expected<void, StoreError>& result, const CameraOrientation& stored);
    void ptzSpeedsSaved(const std::expected<void, StoreError>& result, const PTZSpeeds& stored);
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    const LiveStreamStatus& status() const { return m_status; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<LivePlaybackIssue>& currentIssue() const { return m_currentIssue; }
    bool audioPlaybackEnabled() const { return m_audioPlaybackEnabled; }
    bool hasReceivedVideoFrame() const { return m_hasReceivedVideoFrame; }
    bool didStart() const { return m_didStart; }
    bool didStop() const { return m_didStop; }

    // The picture's width over height as shown: 16/9 for a ratio that is not finite and positive,
    // inverted by an odd number of quarter turns.
    double displayAspectRatio() const { return displayAspectRatio(m_sourceAspectRatio, m_orientation); }
    static double displayAspectRatio(double sourceAspectRatio, const CameraOrientation& orientation);

    void start();
    void stop(bool immediate, const QString& reason);
    void update(const CameraRecord& camera);
    void applyManagedPolicy();

    // Stops every live playback with the reason "application termination" and keeps any session
    // model from starting from then on; completes when all have stopped. A second call waits for
    // the first.
    static QCoro::Task<> stopAll();
    static bool hasActiveStreaming();
    // Hands the application's background state to the capture of every live playback, and of
    // every later one while it lasts.
    static void setApplicationBackgrounded(bool backgrounded);
    static bool isTerminating();

    static bool isReportableVideoSize(const QSizeF& size);
    // Tests only: forgets a finished termination, so one test process can quit several times.
    static void resetTerminationForTesting();

Q_SIGNALS:
    // Any published value, or the PTZ controller's state, changed.
    void changed();

private:
    void mirror();
    void applyBackground(bool backgrounded);
    bool permits(ManagedFeature feature) const;

    QUuid m_id;
    CameraRecord m_camera;
    Environment m_environment;
    std::unique_ptr<LivePlaybackViewModel> m_playback;
    std::unique_ptr<CameraPTZController> m_ptz;
    std::shared_ptr<CameraCaptureController> m_capture;
    std::function<void(QUuid, QSizeF)> m_videoDimensionsChanged;
    double m_sourceAspectRatio = 16.0 / 9.0;
    CameraOrientation m_orientation;
    bool m_isVisible = true;
    LiveStreamStatus m_status;
    std::optional<QString> m_errorMessage;
    std::optional<LivePlaybackIssue> m_currentIssue;
    bool m_audioPlaybackEnabled = false;
    bool m_hasReceivedVideoFrame = false;
    bool m_didStart = false;
    bool m_didStop = false;
};

} // namespace orlentis
