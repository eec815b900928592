#pragma once

#include "CameraEvents/CameraEventCoordinator.h"
#include "Orlentis/ShellServices.h"

#include <memory>

namespace orlentis {

// The application's event monitoring: the coordinator over the application's automation catalog,
// configured at start-up and on every change of its inputs, stopped by the stop-services step.
class EventMonitoringShellService final : public EventMonitoringService {
public:
    explicit EventMonitoringShellService(CameraAutomationCatalog& catalog,
                                         std::unique_ptr<EventMediaCapturing> media = nullptr);

    void configure(const EventMonitoringConfiguration& configuration) override;
    void stop() override;
    CameraEventCoordinator& coordinator() { return m_coordinator; }

private:
    CameraEventCoordinator m_coordinator;
};

} // namespace orlentis
