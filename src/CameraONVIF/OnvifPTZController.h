#pragma once

#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifPTZService.h"
#include "Models/PTZController.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace orlentis {

// The ONVIF PTZ controller of one camera. It owns its own client and resolves the camera's PTZ
// service once, lazily, on the first operation; operations that arrive while that resolution runs
// wait for it instead of starting another. A failed resolution is tried again by the next
// operation. Used on the thread that created it (the main thread).
class OnvifPTZController final : public PTZController {
public:
    OnvifPTZController(QUrl endpoint, QString username, QString password, std::optional<QString> profileToken);
    OnvifPTZController(QUrl endpoint, QString username, QString password, std::optional<QString> profileToken,
                       OnvifClient::Options options);
    ~OnvifPTZController() override;

    // The maker the PTZ controller factory takes for ONVIF cameras (the endpoint already normalized).
    static std::shared_ptr<PTZController> make(QUrl endpoint, QString username, QString password,
                                               std::optional<QString> profileToken);

    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override;
    QCoro::Task<PTZResult<void>> move(PTZVector velocity) override;
    QCoro::Task<PTZResult<void>> stop() override;
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override;
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset preset) override;
    QCoro::Task<PTZResult<void>> goHome() override;
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString name) override;
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset preset) override;
    QCoro::Task<double> continuousMoveTimeout() override;

    static constexpr double kDefaultMoveTimeout = 10;
    // The short names of the SOAP calls sent so far (for diagnostics).
    const QStringList& callsMade() const { return m_client->callsMade(); }

private:
    struct Resolution;
    QCoro::Task<PTZResult<OnvifPTZService>> resolvedService();

    // Shared with running operations, so a reply arriving after the controller is gone finds it alive.
    std::shared_ptr<OnvifClient> m_client;
    std::optional<QString> m_profileToken;
    struct State {
        std::optional<OnvifPTZService> resolved;
        std::shared_ptr<Resolution> resolving;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orlentis
