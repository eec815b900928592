#pragma once

#include "CameraAutomation/EventMediaCapturing.h"
#include "CameraCapture/CaptureAsset.h"
#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/CameraMovieRecorder.h"
#include "CameraEvents/EventCaptureReference.h"
#include "CameraEvents/EventPictureLibrary.h"
#include "CameraPlayback/LiveSessionFactory.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionExecution.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// Takes the snapshot or records the clip of an automation action: each capture opens a live
// session of its own, stores its file in the captures folder with the list of the events behind
// it, and keeps the file there or hands it to the Pictures export. A recording asked for while
// one of the same camera, destination and audio choice runs is joined to it: one session, one
// file, its end moved later, every caller given the same result. At most eight captures run at
// once; joins are free. Main thread only. Running captures keep their state alive: destroying
// this object cancels nothing.
class CameraEventMediaCapture final : public EventMediaCapturing {
public:
    using Outcome = std::expected<CameraActionResult, CameraActionFailure>;
    using SessionMaker = std::function<QCoro::Task<LiveSessionFactory::SessionResult>(CameraRecord)>;
    // Answers the path of the capture's copy in Pictures, none when Pictures refused it.
    using PictureSaver = std::function<QCoro::Task<std::optional<QString>>(CaptureAsset)>;

    static constexpr std::size_t kCapacity = 8;
    static constexpr double kStartupTimeout = 20;
    static constexpr std::int64_t kLongestDuration = 86'400;

    static constexpr const char* kSavedText = "Capture saved on this device.";
    static constexpr const char* kStoppedText = "Capture stopped. The completed media remains on this device.";
    // The captures' folder is named as it is (PhotoCaptureLibrary::picturesFolderName()).
    static QString stoppedBeforePicturesText();
    static QString savedToPicturesText();
    static QString picturesWaitingText();
    static QString picturesRefusedText();
    static constexpr const char* kWrongCameraText = "The event does not belong to this camera.";
    static constexpr const char* kNotMediaText = "This action does not capture camera media.";
    static constexpr const char* kDurationText = "Recording duration must be between one second and 24 hours.";
    static constexpr const char* kQueueFullText = "The automatic capture queue is full.";
    static constexpr const char* kOpenTimeoutText = "The camera connection timed out before automatic capture could start.";
    static constexpr const char* kNoFirstFrameText = "No complete video frame arrived before recording timed out.";

    // The recordings that may be joined: same camera, effective destination and audio choice.
    struct RecordingKey {
        QUuid cameraID;
        CameraActionDestination destination = CameraActionDestination::local;
        bool includeAudio = false;
        bool operator==(const RecordingKey&) const = default;
    };

    struct Options {
        // How a capture opens the camera's live source.
        SessionMaker makeSession;
        // The captures folder; CaptureFiles::shared() when empty.
        CaptureFiles* files = nullptr;
        // With false a capture never stays in the captures folder: it reaches Pictures or is deleted.
        bool keepsFiles = CaptureFiles::kKeepsFiles;
        // Hands a finished capture to Pictures; importToPhotos over the standard library when empty.
        PictureSaver saveToPhotos{};
        // Opening, the video format, the picture and the first recorded frame each wait this long.
        double startupTimeout = kStartupTimeout;
        MovieRecorderEnvironment recorderEnvironment{};
    };

    // Sessions come from the session factory with the UniFi Protect systems as they are when
    // each capture opens.
    explicit CameraEventMediaCapture(std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems);
    explicit CameraEventMediaCapture(Options options);
    ~CameraEventMediaCapture() override;

    QCoro::Task<std::expected<CameraActionResult, CameraActionFailure>>
    execute(CameraActionDefinition action, CameraEvent event, CameraRecord camera, std::stop_token stop) override;
    // Stops every capture: each caller still receives its own capture's outcome.
    void cancelAll() override;

    std::size_t snapshotsInProgress() const;
    std::size_t recordingsInProgress() const;
    // Recordings in progress whose first frame is written.
    std::size_t recordingsStarted() const;

    // Writes the capture list beside the capture's media file.
    static std::expected<void, CaptureFailure> writeEventList(const std::vector<EventCaptureReference>& references,
                                                              const CaptureAsset& asset);
    // Hands a capture to Pictures; the copy's path when it got there, after which its folder is
    // removed. A refused capture stays, waiting for export. Never fails.
    static QCoro::Task<std::optional<QString>> importToPhotos(CaptureAsset asset, EventPictureLibrary library,
                                                              CaptureFiles& files);
    // The run as it reads once the capture at `capture` reached Pictures as `copyPath` later: it
    // points at the copy, and a run that said the file waits says it is saved. None when the run
    // does not point at that capture.
    static std::optional<CameraActionExecution> followExport(const CameraActionExecution& run, const QUrl& capture,
                                                             const QString& copyPath);

    class Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace orlentis
