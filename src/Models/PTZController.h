#pragma once

#include "Models/PTZError.h"
#include "Models/PTZVector.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <expected>

namespace orlentis {

// A stored camera position.
struct PTZPreset {
    QString id;
    QString name;
    bool operator==(const PTZPreset&) const = default;
};

// What a camera's PTZ offers.
struct PTZCapabilities {
    bool canPanTilt = false;
    bool canZoom = false;
    bool hasPresets = false;
    bool hasHome = false;
    bool canSavePresets = false;

    static PTZCapabilities none() { return {}; }
    // Saving presets alone offers nothing to drive.
    bool isEmpty() const { return !canPanTilt && !canZoom && !hasPresets && !hasHome; }

    bool operator==(const PTZCapabilities&) const = default;
};

template <typename T>
using PTZResult = std::expected<T, PTZError>;

// The interface of a camera-specific PTZ controller (ONVIF, UniFi Protect). Implementations are
// held by reference; every operation is asynchronous and, but for the move timeout, may fail.
class PTZController {
public:
    virtual ~PTZController() = default;

    virtual QCoro::Task<PTZResult<PTZCapabilities>> capabilities() = 0;
    // A continuous move at this velocity in the camera's own axes; callers send stop() for zero.
    virtual QCoro::Task<PTZResult<void>> move(PTZVector velocity) = 0;
    virtual QCoro::Task<PTZResult<void>> stop() = 0;
    virtual QCoro::Task<PTZResult<QList<PTZPreset>>> presets() = 0;
    virtual QCoro::Task<PTZResult<void>> goToPreset(PTZPreset preset) = 0;
    virtual QCoro::Task<PTZResult<void>> goHome() = 0;
    virtual QCoro::Task<PTZResult<PTZPreset>> savePreset(QString name) = 0;
    virtual QCoro::Task<PTZResult<void>> removePreset(PTZPreset preset) = 0;
    // Seconds one continuous move runs before the camera ends it by itself.
    virtual QCoro::Task<double> continuousMoveTimeout() = 0;
};

} // namespace orlentis
