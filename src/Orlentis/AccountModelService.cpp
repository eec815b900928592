#include "Orlentis/AccountModelService.h"

#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/OurAppsSettingsView.h"

namespace orlentis {

AccountModelService::AccountModelService(std::unique_ptr<AccountModel> model) : m_model(std::move(model))
{
    // The shell sets its hooks on this service after construction; read them at call time.
    m_model->deviceRenamed = [this] {
        if (deviceRenamed)
            deviceRenamed();
    };
    m_model->appleSignedIn = [this](const QString& accountID, const std::optional<QString>& organizationID) {
        if (appleSignedIn)
            appleSignedIn(accountID, organizationID);
    };
}

void AccountModelService::start()
{
    m_model->start();
}

void AccountModelService::stop()
{
    m_model->stop();
}

QString AccountModelService::automationAccountID() const
{
    return m_model->automationAccountID();
}

std::optional<QString> AccountModelService::automationDeviceID() const
{
    return m_model->automationDeviceID();
}

QString AccountModelService::automationDeviceName() const
{
    return m_model->automationDeviceName();
}

QList<AutomationDevice> AccountModelService::automationDevices() const
{
    QList<AutomationDevice> devices;
    for (const auto& device : m_model->automationDevices())
        devices.append(AutomationDevice{device.id, device.name, device.model});
    return devices;
}

QCoro::Task<void> AccountModelService::refreshAutomationDevices()
{
    auto refreshing = m_model->refreshAutomationDevices();
    co_await std::move(refreshing);
}

bool AccountModelService::hasAppleSession() const
{
    return m_model->isSignedIn() && m_model->account()->isAppleSession();
}

void AccountModelService::handleSignInCallback(const QString& url)
{
    m_model->handleSignInCallback(url);
}

QWidget* AccountModelService::makeAccountPage()
{
    return new AccountSettingsView(*m_model, EnterpriseAccountSection::Inputs{.enterprise = m_enterprise});
}

QWidget* AccountModelService::makeOurAppsPage()
{
    return new OurAppsSettingsView(*m_model);
}

bool AccountModelService::showsOurApps() const
{
    return m_model->showsOurApps();
}

} // namespace orlentis
