#pragma once

#include "OrlentisShellSeams/ShellServiceInterfaces.h"

namespace orlentis {

class OnvifStreamRegistry;
class RhombusSessionRegistry;
class UniFiProtectSessionRegistry;

// The application's hand on the session registries that playback, camera setup and event
// monitoring share: what the shell configures, pre-warms and invalidates reaches the clients
// they use. Without it, a saved Rhombus camera could not find its organization after a restart
// until a setup page had listed the organizations. Main thread only.
class CameraSystemRegistriesShellService final : public CameraSystemRegistries {
public:
    // The process-wide registries.
    CameraSystemRegistriesShellService();
    CameraSystemRegistriesShellService(OnvifStreamRegistry& onvif, UniFiProtectSessionRegistry& uniFi,
                                       RhombusSessionRegistry& rhombus);
    // Ends the registries' clients: the registries outlive the application object, their network
    // objects must not.
    ~CameraSystemRegistriesShellService() override;

    void invalidateOnvif(const CameraRecord& camera) override;
    QCoro::Task<void> invalidateUniFi(QUuid systemID) override;
    QCoro::Task<void> invalidateRhombus(QUuid organizationID) override;
    QCoro::Task<void> configureRhombus(QList<RhombusOrganizationRecord> organizations) override;
    QCoro::Task<void> prewarmRhombus(QList<RhombusOrganizationRecord> organizations) override;
    QCoro::Task<void> prewarmUniFi(QList<UniFiProtectSystemRecord> systems) override;

private:
    OnvifStreamRegistry& m_onvif;
    UniFiProtectSessionRegistry& m_uniFi;
    RhombusSessionRegistry& m_rhombus;
};

} // namespace orlentis
