#pragma once

#include "CameraCapture/LiveCameraCapture.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraCapture/PlaybackCaptureController.h"
#include "LiveStreaming/OneShot.h"
#include "OrlentisPlayback/CameraCaptureController.h"

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlentis {

// What tests replace in a capture controller; empty members take the process-wide gate, captures
// folder and Pictures library.
struct CaptureControllerDependencies {
    std::function<bool()> permits;
    CaptureFiles* files = nullptr;
    PhotoCaptureLibrary* library = nullptr;
    MovieRecorderEnvironment recorder;
};

// The capture controller of one camera playback: owns the capture sink of the current live
// stream, runs one recording at a time from the button to the Pictures folder, takes one
// full-size snapshot at a time, and shows a short message that clears itself. Main thread only.
class LiveCameraCaptureController final : public CameraCaptureController, public PlaybackCaptureController {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMessageDuration{5000};
    static constexpr std::chrono::milliseconds kErrorMessageDuration{12000};
    static constexpr double kSnapshotTimeoutSeconds = 15;

    using Dependencies = CaptureControllerDependencies;

    explicit LiveCameraCaptureController(QString cameraName, Dependencies dependencies = {}, QObject* parent = nullptr);
    ~LiveCameraCaptureController() override;

    RecordingState recordingState() const override { return m_recordingState; }
    bool snapshotInProgress() const override { return m_snapshotInProgress; }
    std::optional<QString> message() const override { return m_message; }
    std::optional<QString> savedFile() const override { return m_savedFile; }
    QString cameraName() const override { return m_cameraName; }

    QCoro::Task<bool> takeSnapshot() override;
    void startRecording() override;
    void stopRecording(const std::optional<QString>& reason) override;
    void applyManagedPolicy();

    std::shared_ptr<LiveMediaCaptureSink> beginStream() override;
    void endStream(const QString& reason) override;
    QCoro::Task<> stopAndWait() override;
    void stopForBackground() override;
    void resumeFromBackground() override;

private:
    // The end of one recording run, which any number of callers may wait for (a stop of the
    // playback and its tear-down both do). The awaiter only shares the state, so a copy waits
    // just the same; it is a named local: GCC 12 mishandles awaiter temporaries with destructors.
    struct RunEnd {
        bool ended = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct RunEndAwaiter {
        std::shared_ptr<RunEnd> run;
        bool await_ready() const { return run->ended; }
        void await_suspend(std::coroutine_handle<> handle) { run->waiters.push_back(handle); }
        void await_resume() const {}
    };

    bool permitted() const;
    void setRecordingState(RecordingState state);
    // A message that offers its file stays as long as an error does, so there is time to reach it.
    void showMessage(const std::optional<QString>& text, bool isError,
                     const std::optional<QString>& savedFile = std::nullopt);
    // The copy's path once the capture reached Pictures; nothing when it stayed in the captures folder.
    QCoro::Task<std::optional<QString>> saveToPictures(CaptureAsset asset);
    QCoro::Task<> record(std::shared_ptr<LiveCameraCapture> capture);
    QCoro::Task<> watchStart(OneShot<bool> started);
    void failRecording(const QString& message, const std::optional<CaptureAsset>& asset = std::nullopt);
    void finishSnapshot(const QString& message, bool isError, const std::optional<QString>& savedFile = std::nullopt);
    void finishRecording(const std::optional<QString>& savedFile, const std::optional<QString>& warning);
    void endRun();

    const QString m_cameraName;
    Dependencies m_dependencies;
    CaptureFiles& m_files;
    PhotoCaptureLibrary& m_library;
    RecordingState m_recordingState;
    bool m_snapshotInProgress = false;
    std::optional<QString> m_message;
    std::optional<QString> m_savedFile;
    std::shared_ptr<LiveCameraCapture> m_source;
    std::shared_ptr<RunEnd> m_runEnd;
    bool m_stopRequested = false;
    std::optional<QString> m_stopReason;
    QTimer m_messageExpiry;
    bool m_backgrounded = false;
};

} // namespace orlentis
