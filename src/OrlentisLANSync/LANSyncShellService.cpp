#include "OrlentisLANSync/LANSyncShellService.h"

#include "OrlentisShellSeams/LanSyncOfferSource.h"

#include <QPointer>

namespace orlentis {

namespace {

// The main window reads the coordinator's copy of the offer and answers the receiver directly.
class CoordinatorOfferSource final : public LanSyncOfferSource {
public:
    explicit CoordinatorOfferSource(LANSyncCoordinator& coordinator)
        : m_coordinator(&coordinator)
    {
        connect(m_coordinator, &LANSyncCoordinator::pendingOfferChanged, this, &LanSyncOfferSource::pendingOfferChanged);
    }
    std::optional<LANSyncIncomingOffer> pendingOffer() const override
    {
        return m_coordinator ? m_coordinator->pendingOffer() : std::nullopt;
    }
    void accept(const QUuid& offerID) override
    {
        if (m_coordinator)
            m_coordinator->receiver().accept(offerID);
    }
    void decline(const QUuid& offerID) override
    {
        if (m_coordinator)
            m_coordinator->receiver().decline(offerID);
    }

private:
    QPointer<LANSyncCoordinator> m_coordinator;
};

} // namespace

LANSyncShellService::LANSyncShellService(LANSyncCoordinator::Environment environment)
    : m_environment(std::move(environment))
{
    LANSyncService::setBackgroundAllowsRunning(true);
}

LANSyncShellService::~LANSyncShellService()
{
    m_offers.reset();
    m_coordinator.reset();
}

void LANSyncShellService::install(LANSyncHooks hooks)
{
    if (m_coordinator || !hooks.registry || !hooks.cameras)
        return;
    LANSyncCoordinator::Environment environment = m_environment;
    environment.showLibraryWindow = [this] {
        if (showLibraryWindow)
            showLibraryWindow();
    };
    m_coordinator = std::make_unique<LANSyncCoordinator>(*hooks.registry, *hooks.cameras, hooks.deviceIdentifier,
                                                         std::move(hooks.reloadCatalogs), std::move(environment));
    m_coordinator->setBackgroundAllowsRunning(backgroundAllowsRunning());
    m_offers = std::make_unique<CoordinatorOfferSource>(*m_coordinator);
}

void LANSyncShellService::setBackgroundAllowsRunning(bool allowed)
{
    LANSyncService::setBackgroundAllowsRunning(allowed);
    if (m_coordinator)
        m_coordinator->setBackgroundAllowsRunning(allowed);
}

void LANSyncShellService::updateRunning(bool hostedSpaceReadOnly)
{
    if (m_coordinator)
        m_coordinator->updateRunning(hostedSpaceReadOnly);
}

void LANSyncShellService::stop()
{
    if (m_coordinator)
        m_coordinator->stop();
}

void LANSyncShellService::refreshName()
{
    if (m_coordinator)
        m_coordinator->refreshName();
}

void LANSyncShellService::observeManagedLock(std::function<bool()> hostedSpaceReadOnly)
{
    if (m_coordinator)
        m_coordinator->observeManagedLock(std::move(hostedSpaceReadOnly));
}

LanSyncOfferSource* LANSyncShellService::offers()
{
    return m_offers.get();
}

LocalConfigurationState LANSyncShellService::localConfiguration() const
{
    if (!m_coordinator)
        return {};
    return {m_coordinator->origin(), m_coordinator->changedSinceReceived().value_or(false)};
}

} // namespace orlentis
