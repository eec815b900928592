#include "Orlentis/CameraSystemRegistriesShellService.h"

#include "CameraPlayback/OnvifStreamRegistry.h"
#include "CameraProtect/UniFiProtectSessionRegistry.h"
#include "CameraRhombus/RhombusSessionRegistry.h"

namespace orlentis {

CameraSystemRegistriesShellService::CameraSystemRegistriesShellService()
    : CameraSystemRegistriesShellService(OnvifStreamRegistry::shared(), UniFiProtectSessionRegistry::shared(),
                                         RhombusSessionRegistry::shared())
{
}

CameraSystemRegistriesShellService::CameraSystemRegistriesShellService(OnvifStreamRegistry& onvif,
                                                                       UniFiProtectSessionRegistry& uniFi,
                                                                       RhombusSessionRegistry& rhombus)
    : m_onvif(onvif)
    , m_uniFi(uniFi)
    , m_rhombus(rhombus)
{
}

CameraSystemRegistriesShellService::~CameraSystemRegistriesShellService()
{
    // The services go with the application object, after its windows and event monitoring and
    // before the QApplication: network objects still alive after that make Qt warn at exit.
    m_onvif.reset();
    m_uniFi.reset();
    m_rhombus.reset();
}

void CameraSystemRegistriesShellService::invalidateOnvif(const CameraRecord& camera)
{
    m_onvif.invalidate(camera);
}

QCoro::Task<void> CameraSystemRegistriesShellService::invalidateUniFi(QUuid systemID)
{
    m_uniFi.invalidate(systemID);
    co_return;
}

QCoro::Task<void> CameraSystemRegistriesShellService::invalidateRhombus(QUuid organizationID)
{
    m_rhombus.invalidate(organizationID);
    co_return;
}

QCoro::Task<void> CameraSystemRegistriesShellService::configureRhombus(QList<RhombusOrganizationRecord> organizations)
{
    m_rhombus.configure(organizations);
    co_return;
}

QCoro::Task<void> CameraSystemRegistriesShellService::prewarmRhombus(QList<RhombusOrganizationRecord> organizations)
{
    co_await m_rhombus.prewarm(std::move(organizations));
}

QCoro::Task<void> CameraSystemRegistriesShellService::prewarmUniFi(QList<UniFiProtectSystemRecord> systems)
{
    m_uniFi.prewarm(systems);
    co_return;
}

} // namespace orlentis
