#include "CameraCapture/PlaybackCaptureController.h"

namespace orlentis {

namespace {

class InactiveCaptureController final : public PlaybackCaptureController {
public:
    std::shared_ptr<LiveMediaCaptureSink> beginStream() override { return nullptr; }
    void endStream(const QString&) override {}
    QCoro::Task<> stopAndWait() override { co_return; }
    void stopForBackground() override {}
    void resumeFromBackground() override {}
};

} // namespace

std::shared_ptr<PlaybackCaptureController> PlaybackCaptureController::makeInactive()
{
    return std::make_shared<InactiveCaptureController>();
}

} // namespace orlentis
