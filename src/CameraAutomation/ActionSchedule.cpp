#include "CameraAutomation/ActionSchedule.h"

#include "CameraPersistence/CameraAutomationCatalog.h"

namespace orlentis {

ActionSchedule::Function ActionSchedule::timers(QObject* owner)
{
    return CameraAutomationCatalogEnvironment::timers(owner);
}

} // namespace orlentis
