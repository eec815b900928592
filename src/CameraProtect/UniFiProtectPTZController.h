#pragma once

#include "CameraProtect/UniFiProtectClient.h"
#include "Models/PTZController.h"

#include <QPointer>
#include <QString>

namespace orlentis {

// PTZ of one Protect camera through its console's client; keeps no state of its own. A client
// that went away (its console was removed) fails every call.
class UniFiProtectPTZController final : public PTZController {
public:
    static constexpr double kContinuousMoveTimeout = 60;

    UniFiProtectPTZController(UniFiProtectClient* client, QString cameraID);

    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override;
    QCoro::Task<PTZResult<void>> move(PTZVector velocity) override;
    QCoro::Task<PTZResult<void>> stop() override;
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override;
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset preset) override;
    QCoro::Task<PTZResult<void>> goHome() override;
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString name) override;
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset preset) override;
    QCoro::Task<double> continuousMoveTimeout() override;

private:
    QPointer<UniFiProtectClient> m_client;
    QString m_cameraID;
};

} // namespace orlentis
