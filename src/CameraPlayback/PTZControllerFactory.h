#pragma once

#include "Models/CameraRecord.h"
#include "Models/OrlentisError.h"
#include "Models/PTZController.h"
#include "Models/UniFiProtectSystemRecord.h"

#include <QList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

// Picks the PTZ controller that fits a camera record. Nothing is cached: every call makes a fresh
// controller. A null controller means the camera has no PTZ, which is not a failure.
class PTZControllerFactory {
public:
    // Wrapped so that GCC 12 can compare the expected result with a coroutine handle.
    struct MadeController {
        std::shared_ptr<PTZController> controller;
    };
    using Result = std::expected<MadeController, OrlentisError>;

    struct Makers {
        // Takes the normalized device service address; makes no network request.
        std::function<std::shared_ptr<PTZController>(QUrl endpoint, QString username, QString password,
                                                     std::optional<QString> profileToken)>
            onvif;
        // The Protect session registry's controller for this record; its failures pass through.
        // Unset until the Protect registry exists: Protect cameras then have no PTZ.
        std::function<QCoro::Task<Result>(CameraRecord camera, QList<UniFiProtectSystemRecord> systems)> uniFiProtect;
    };

    static Makers defaultMakers();

    static QCoro::Task<Result> makeController(CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems);
    static QCoro::Task<Result> makeController(CameraRecord camera, QList<UniFiProtectSystemRecord> uniFiSystems,
                                              Makers makers);
};

} // namespace orlentis
