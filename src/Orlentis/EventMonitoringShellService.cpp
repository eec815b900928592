#include "Orlentis/EventMonitoringShellService.h"

namespace orlentis {

EventMonitoringShellService::EventMonitoringShellService(CameraAutomationCatalog& catalog,
                                                         std::unique_ptr<EventMediaCapturing> media)
    : m_coordinator(catalog, CameraEventCoordinatorDependencies::standard(std::move(media)))
{
}

void EventMonitoringShellService::configure(const EventMonitoringConfiguration& configuration)
{
    m_coordinator.configure(configuration.cameras, configuration.systems, configuration.organizations,
                            configuration.scope.rawValue, configuration.deviceID, configuration.eligibleDeviceIDs,
                            configuration.active);
}

void EventMonitoringShellService::stop()
{
    m_coordinator.stop();
}

} // namespace orlentis
