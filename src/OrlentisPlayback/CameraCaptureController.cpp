#include "OrlentisPlayback/CameraCaptureController.h"

namespace orlentis {

namespace {

class InactiveCameraCaptureController final : public CameraCaptureController {
public:
    explicit InactiveCameraCaptureController(QString cameraName) : m_cameraName(std::move(cameraName)) {}

    RecordingState recordingState() const override { return {}; }
    bool snapshotInProgress() const override { return false; }
    std::optional<QString> message() const override { return std::nullopt; }
    QString cameraName() const override { return m_cameraName; }
    QCoro::Task<bool> takeSnapshot() override { co_return false; }
    void startRecording() override {}
    void stopRecording(const std::optional<QString>&) override {}

private:
    QString m_cameraName;
};

} // namespace

std::shared_ptr<CameraCaptureController> CameraCaptureController::makeInactive(QString cameraName)
{
    return std::make_shared<InactiveCameraCaptureController>(std::move(cameraName));
}

} // namespace orlentis
