#pragma once

#include "CameraCapture/CaptureAsset.h"
#include "CameraCapture/CaptureFailure.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>

namespace orlentis {

// What the automatic capture needs of the Pictures export: access, the copy of one capture, and
// a fresh read of the captures waiting for export. Main thread.
struct EventPictureLibrary {
    using Outcome = std::expected<void, CaptureFailure>;
    // The path of the capture's copy in Pictures.
    using Imported = std::expected<QString, CaptureFailure>;

    std::function<QCoro::Task<Outcome>()> authorize;
    std::function<QCoro::Task<Imported>(CaptureAsset)> importAsset;
    std::function<QCoro::Task<>()> reload;

    // The application's Pictures export.
    static EventPictureLibrary standard();
};

} // namespace orlentis
