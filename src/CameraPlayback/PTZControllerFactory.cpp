#include "CameraPlayback/PTZControllerFactory.h"

#include "CameraONVIF/OnvifPTZController.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "Models/CameraEndpointNormalizer.h"

namespace orlentis {

PTZControllerFactory::Makers PTZControllerFactory::defaultMakers()
{
    Makers makers;
    makers.onvif = &OnvifPTZController::make;
    makers.uniFiProtect = [](CameraRecord camera, QList<UniFiProtectSystemRecord> systems) -> QCoro::Task<Result> {
        const auto made = co_await UniFiProtectSessionRegistry::shared().ptzController(camera, systems);
        if (!made)
            co_return std::unexpected(made.error());
        co_return MadeController{made->controller};
    };
    return makers;
}

QCoro::Task<PTZControllerFactory::Result> PTZControllerFactory::makeController(
    CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems)
{
    co_return co_await makeController(std::move(camera), std::move(uniFiSystems), defaultMakers());
}

QCoro::Task<PTZControllerFactory::Result> PTZControllerFactory::makeController(
    CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems, Makers makers)
{
    switch (camera.kind) {
    case CameraConnectionKind::onvif: {
        auto endpoint = CameraEndpointNormalizer::onvifURL(camera.endpoint);
        if (!endpoint)
            co_return std::unexpected(endpoint.error());
        if (!makers.onvif)
            co_return MadeController{};
        co_return MadeController{makers.onvif(QUrl(endpoint->toString(), QUrl::StrictMode), camera.username, camera.password,
                                              camera.profileToken)};
    }
    case CameraConnectionKind::uniFiProtect:
        if (!makers.uniFiProtect)
            co_return MadeController{};
        co_return co_await makers.uniFiProtect(std::move(camera), std::move(uniFiSystems));
    case CameraConnectionKind::rtsp:
    case CameraConnectionKind::rhombus:
    case CameraConnectionKind::attached:
        break;
    }
    co_return MadeController{};
}

} // namespace orlentis
