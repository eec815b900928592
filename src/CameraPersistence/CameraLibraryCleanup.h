#pragma once

#include "Models/CameraRecord.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QUuid>

#include <functional>

namespace orlentis {

class CameraCatalog;
class CameraGroupCatalog;
class LibraryFolderCatalog;
class OfflineDefaultsStore;

// Removes a deleted camera from everything in the library that refers to it, one step after the
// other on the main thread: the camera catalog (record, snapshot, video size), every group, its
// folder placement, the automation configuration, and every device-wide row of its own (audio
// preferences, PTZ switch). A step that fails is logged and the cascade goes on.
namespace CameraLibraryCleanup {

// Forgets the camera in the automation configuration; finishes once that is stored.
using ForgetAutomation = std::function<QFuture<void>(const QUuid& cameraID)>;

// `forget`, when given, is called last with the camera's identifier (the menu bar's list).
QCoro::Task<> deleteCamera(CameraRecord camera, CameraCatalog& cameras, CameraGroupCatalog& groups,
                           LibraryFolderCatalog& folders, ForgetAutomation automation,
                           OfflineDefaultsStore& preferences, std::function<void(const QUuid&)> forget = {});

} // namespace CameraLibraryCleanup

} // namespace orlentis
