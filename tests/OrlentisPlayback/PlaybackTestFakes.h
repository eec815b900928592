#pragma once

#include "Models/PTZController.h"
#include "OrlentisPlayback/CameraCaptureController.h"
#include "OrlentisPlayback/CameraPTZController.h"

#include <QList>

#include <vector>

namespace orlentis::test {

// A camera's PTZ service that answers at once and records every move; a stop is the zero move.
class RecordingPTZController final : public PTZController {
public:
    PTZCapabilities offered{true, true, true, true, false};
    QList<PTZPreset> storedPresets;
    std::vector<PTZVector> moves;
    int homes = 0;

    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override { co_return offered; }
    QCoro::Task<PTZResult<void>> move(PTZVector velocity) override
    {
        moves.push_back(velocity);
        co_return PTZResult<void>();
    }
    QCoro::Task<PTZResult<void>> stop() override
    {
        moves.push_back(PTZVector::zero());
        co_return PTZResult<void>();
    }
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override { co_return PTZResult<QList<PTZPreset>>(storedPresets); }
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset) override { co_return PTZResult<void>(); }
    QCoro::Task<PTZResult<void>> goHome() override
    {
        ++homes;
        co_return PTZResult<void>();
    }
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString) override { co_return std::unexpected(PTZError::unsupported()); }
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset) override { co_return std::unexpected(PTZError::unsupported()); }
    QCoro::Task<double> continuousMoveTimeout() override { co_return 10.0; }
};

// PTZ dependencies whose maker hands out `controller` (none: the camera offers no PTZ), counting
// the resolutions, with the policy permitting PTZ and no stored mode.
inline CameraPTZController::Dependencies ptzDependencies(std::shared_ptr<PTZController> controller,
                                                         std::shared_ptr<int> resolutions = std::make_shared<int>(0))
{
    CameraPTZController::Dependencies dependencies;
    dependencies.makeController = [controller, resolutions](CameraRecord, QList<UniFiProtectSystemRecord>)
        -> QCoro::Task<PTZControllerFactory::Result> {
        ++*resolutions;
        co_return PTZControllerFactory::MadeController{controller};
    };
    dependencies.permits = [] { return true; };
    return dependencies;
}

// A capture controller whose states the test sets; it records the calls.
class FakeCameraCapture final : public CameraCaptureController {
public:
    RecordingState state;
    bool inProgress = false;
    std::optional<QString> statusMessage;
    std::optional<QString> file;
    QString name = QStringLiteral("Front Door");
    std::vector<std::optional<QString>> stopReasons;
    int starts = 0;
    int snapshots = 0;

    void set(RecordingState newState)
    {
        state = newState;
        Q_EMIT changed();
    }

    RecordingState recordingState() const override { return state; }
    bool snapshotInProgress() const override { return inProgress; }
    std::optional<QString> message() const override { return statusMessage; }
    std::optional<QString> savedFile() const override { return file; }
    QString cameraName() const override { return name; }
    QCoro::Task<bool> takeSnapshot() override
    {
        ++snapshots;
        co_return true;
    }
    void startRecording() override { ++starts; }
    void stopRecording(const std::optional<QString>& reason) override { stopReasons.push_back(reason); }
};

} // namespace orlentis::test
