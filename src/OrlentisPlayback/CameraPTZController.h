#pragma once

#include "CameraPlayback/PTZCommandQueue.h"
#include "CameraPlayback/PTZControllerFactory.h"
#include "Models/CameraOrientation.h"
#include "Models/CameraRecord.h"
#include "Models/PTZController.h"
#include "Models/PTZKeyState.h"
#include "Models/PTZSpeeds.h"
#include "Models/PTZVector.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/NimbraLogger.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class OfflineDefaultsStore;

// The PTZ of one playing camera as every PTZ view sees it: availability, the stored PTZ mode,
// presets, the held keys and the current move. Continuous moves go through a PTZCommandQueue
// (one request in flight, newest wins) and are re-sent before the camera's move time-out ends
// them; position requests (preset, home) wait until the stop before them has completed. Main
// thread only; `changed()` announces every change of the published state.
class CameraPTZController : public QObject {
    Q_OBJECT

public:
    enum class AvailabilityKind { unknown, checking, available, unavailable, refused };
    struct Availability {
        AvailabilityKind kind = AvailabilityKind::unknown;
        PTZCapabilities capabilities;   // for `available`
        std::optional<QString> message; // for `unavailable` (optional) and `refused`
        bool operator==(const Availability&) const = default;
    };

    using MakeController = std::function<QCoro::Task<PTZControllerFactory::Result>(
        CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems)>;

    struct Dependencies {
        // Empty: PTZControllerFactory::makeController.
        MakeController makeController;
        // Asked anew at every resolution; empty gives no systems.
        std::function<QList<UniFiProtectSystemRecord>()> uniFiSystems;
        // Where the per-camera PTZ mode is kept; none keeps it for this object's life only.
        std::shared_ptr<OfflineDefaultsStore> preferencesStore;
        // Whether the managed policy permits PTZ; empty reads the process-wide gate.
        std::function<bool()> permits;
    };

    static constexpr std::chrono::milliseconds kErrorDismissDelay{8000};

    CameraPTZController(CameraRecord camera, CameraOrientation orientation, Dependencies dependencies,
                        QObject* parent = nullptr);
    // A camera still moving is stopped through the queue after this object is gone.
    ~CameraPTZController() override;

    const Availability& availability() const { return m_availability; }
    const QList<PTZPreset>& presets() const { return m_presets; }
    bool isLoadingPresets() const { return m_isLoadingPresets; }
    bool isMoving() const { return m_isMoving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool isEnabled() const { return m_isEnabled; }
    // Why the last change of the mode could not be saved ("PTZ could not be turned on: the disk is
    // full."); the mode stays as stored. Nothing once a later change of it was saved.
    const std::optional<QString>& saveError() const { return m_saveError; }
    // The speeds are stored by the camera's owner: it says here why a change of them could not be
    // saved (or that one was), for the same status line.
    void setSaveError(std::optional<QString> error);
    const std::optional<QDateTime>& enabledAt() const { return m_enabledAt; }

    std::optional<PTZCapabilities> capabilities() const;
    bool isAvailable() const { return m_availability.kind == AvailabilityKind::available; }
    std::optional<QString> refusalMessage() const;
    // Why a UniFi Protect camera has no PTZ (its system lacks the local account PTZ needs, or the
    // console could not be asked): the camera window says it where the section would be.
    std::optional<QString> setupMessage() const;
    // The sentence of a changed device certificate ("The certificate of ‹host› has changed.") that
    // keeps PTZ unavailable until the person trusts the new one; a trust made anywhere checks again.
    std::optional<QString> certificateMessage() const;
    bool isChecking() const;
    bool showsControls() const { return m_isEnabled && isAvailable(); }
    bool canMove() const;

    const PTZSpeeds& speeds() const { return m_speeds; }
    // A move in progress continues at the new speeds.
    void setSpeeds(const PTZSpeeds& speeds);
    const CameraOrientation& orientation() const { return m_orientation; }
    // A move in progress is re-sent in the camera's new axes.
    void setOrientation(const CameraOrientation& orientation);
    const PTZKeyState& keyState() const { return m_keyState; }
    const CameraRecord& camera() const { return m_camera; }
    std::chrono::milliseconds refreshInterval() const { return m_refreshInterval; }
    bool hasKeepAlive() const { return m_keepAliveTask != 0; }

    void prepare();
    void setEnabled(bool enabled);
    // Screen directions; components of -1, 0 or 1 from the pad and the keys.
    void setVelocity(PTZVector velocity);
    void keyDown(PTZKeyState::Key key);
    void keyUp(PTZKeyState::Key key);
    void releaseKeys();
    void nudge(PTZVector velocity, std::chrono::milliseconds duration);
    void stop();
    void applyManagedPolicy();
    void use(const CameraRecord& camera);
    void clearError();
    void report(const PTZError& error, const QString& activity);

    // Presets and positions.
    QCoro::Task<> refreshPresets();
    void goToPreset(const PTZPreset& preset);
    void goHome();
    QCoro::Task<std::optional<PTZPreset>> savePreset(QString name);
    QCoro::Task<> removePreset(PTZPreset preset);

Q_SIGNALS:
    void changed();

private:
    bool permitted() const;
    PTZVector command(const PTZVector& velocity) const;
    void cancelNudge() { m_nudgeTask = 0; }
    void setAvailability(Availability availability);
    // A request was refused for the device's changed certificate: nothing reaches the device until
    // the person trusts the new one, so PTZ is unavailable for that reason instead of failing on.
    void refuseForCertificate(const QString& sentence);
    void startKeepAlive();
    void perform(const QString& activity, std::function<QCoro::Task<PTZResult<void>>(PTZController&)> operation);
    static QCoro::Task<> resolve(QPointer<CameraPTZController> self, std::uint64_t task);
    static QCoro::Task<> keepAlive(QPointer<CameraPTZController> self, std::uint64_t task,
                                   std::chrono::milliseconds period);
    static QCoro::Task<> endNudge(QPointer<CameraPTZController> self, std::uint64_t task,
                                  std::chrono::milliseconds duration);
    static QCoro::Task<> runPosition(QPointer<CameraPTZController> self, std::shared_ptr<PTZController> controller,
                                     std::shared_ptr<PTZCommandQueue> queue, QString activity,
                                     std::function<QCoro::Task<PTZResult<void>>(PTZController&)> operation);

    CameraRecord m_camera;
    CameraOrientation m_orientation;
    Dependencies m_dependencies;
    nimbra::NimbraLogger m_logger{QStringLiteral("PTZ")};

    Availability m_availability;
    QList<PTZPreset> m_presets;
    bool m_isLoadingPresets = false;
    bool m_isMoving = false;
    std::optional<QString> m_saveError;
    std::optional<QString> m_errorMessage;
    bool m_isEnabled = false;
    std::optional<QDateTime> m_enabledAt;
    PTZSpeeds m_speeds;
    PTZKeyState m_keyState;
    PTZVector m_displayedVelocity;
    std::chrono::milliseconds m_refreshInterval{5000};

    std::shared_ptr<PTZController> m_controller;
    std::shared_ptr<PTZCommandQueue> m_queue;

    // Task handles: a task acts only while its number is the current one; 0 means none. Starting a
    // new task or cancelling replaces the number, so a cancelled task's late result is dropped.
    std::uint64_t m_nextTask = 0;
    std::uint64_t m_prepareTask = 0;
    std::uint64_t m_keepAliveTask = 0;
    std::uint64_t m_nudgeTask = 0;
    QTimer m_errorDismiss;
};

} // namespace orlentis
