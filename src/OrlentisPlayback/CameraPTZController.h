#pragma once

#include "Models/CameraOrientation.h"
#include "Models/CameraRecord.h"
#include "Models/PTZController.h"
#include "Models/PTZKeyState.h"
#include "Models/PTZSpeeds.h"
#include "Models/PTZVector.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// The PTZ of one playing camera as every PTZ view sees it: availability, mode, presets, the held
// keys and the current move. It talks to the camera only through a `PTZController` that its
// resolver hands out. Main thread only; `changed()` announces every change of the state below.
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

    // The camera's PTZ service, or none when it offers none. Called once per preparation.
    using Resolver = std::function<std::shared_ptr<PTZController>(const CameraRecord&)>;
    // Whether the managed policy permits PTZ; empty reads the process-wide gate.
    using Permits = std::function<bool()>;

    static constexpr int kErrorClearMilliseconds = 8000;

    CameraPTZController(CameraRecord camera, CameraOrientation orientation, Resolver resolver,
                        Permits permits = {}, QObject* parent = nullptr);

    const Availability& availability() const { return m_availability; }
    const QList<PTZPreset>& presets() const { return m_presets; }
    bool isLoadingPresets() const { return m_isLoadingPresets; }
    bool isMoving() const { return m_isMoving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool isEnabled() const { return m_isEnabled; }

    std::optional<PTZCapabilities> capabilities() const;
    bool isAvailable() const { return m_availability.kind == AvailabilityKind::available; }
    std::optional<QString> refusalMessage() const;
    bool isChecking() const;
    bool showsControls() const { return m_isEnabled && isAvailable(); }

    PTZSpeeds speeds;
    const PTZKeyState& keyState() const { return m_keyState; }
    const CameraRecord& camera() const { return m_camera; }

    void setEnabled(bool enabled);
    void prepare();
    void setVelocity(PTZVector vector);
    void stop();
    void keyDown(PTZKeyState::Key key);
    void keyUp(PTZKeyState::Key key);
    void releaseKeys();
    void goHome();
    void goToPreset(const PTZPreset& preset);
    QCoro::Task<> refreshPresets();
    void clearError();
    void use(const CameraRecord& camera);
    void setOrientation(const CameraOrientation& orientation) { m_orientation = orientation; }
    void applyManagedPolicy();

Q_SIGNALS:
    void changed();

private:
    bool permitted() const;
    void report(const QString& activity, const PTZError& error);
    QCoro::Task<> resolve(std::uint64_t generation);
    QCoro::Task<> send(std::shared_ptr<PTZController> service, PTZVector velocity);

    CameraRecord m_camera;
    CameraOrientation m_orientation;
    Resolver m_resolver;
    Permits m_permits;
    std::shared_ptr<PTZController> m_service;
    Availability m_availability;
    QList<PTZPreset> m_presets;
    bool m_isLoadingPresets = false;
    bool m_isMoving = false;
    std::optional<QString> m_errorMessage;
    bool m_isEnabled = false;
    PTZKeyState m_keyState;
    std::uint64_t m_generation = 0;
    QTimer m_errorClear;
};

} // namespace orlentis
