#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace orlentis {

// The per-camera snapshot and recording state that the capture controls show and drive. Main
// thread only; `changed()` announces every change. The recording start is a monotonic instant,
// so a clock step never makes the elapsed time jump or go negative.
class CameraCaptureController : public QObject {
    Q_OBJECT

public:
    enum class RecordingKind { idle, starting, recording, saving };
    struct RecordingState {
        RecordingKind kind = RecordingKind::idle;
        std::chrono::steady_clock::time_point startedAt{}; // for `recording`
        bool operator==(const RecordingState&) const = default;
    };

    using QObject::QObject;

    virtual RecordingState recordingState() const = 0;
    virtual bool snapshotInProgress() const = 0;
    virtual std::optional<QString> message() const = 0;
    // The file the message tells of (a snapshot or recording that reached Pictures), which the
    // controls offer to open; nothing otherwise.
    virtual std::optional<QString> savedFile() const { return std::nullopt; }
    virtual QString cameraName() const = 0;

    bool canStop() const
    {
        const auto kind = recordingState().kind;
        return kind == RecordingKind::starting || kind == RecordingKind::recording;
    }
    bool isBusy() const { return recordingState().kind != RecordingKind::idle; }

    virtual QCoro::Task<bool> takeSnapshot() = 0;
    virtual void startRecording() = 0;
    virtual void stopRecording(const std::optional<QString>& reason) = 0;

    // Captures nothing and stays idle: stands in until captures are available.
    static std::shared_ptr<CameraCaptureController> makeInactive(QString cameraName);

Q_SIGNALS:
    void changed();
};

} // namespace orlentis
