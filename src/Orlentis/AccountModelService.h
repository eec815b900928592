#pragma once

#include "Orlentis/ShellServices.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAccountSupport.h"

#include <memory>

namespace orlentis {

// The account model as the shell's account service: start-up and stop start and stop its
// check-ins, automations read the account and device from it, and the shell's two hooks reach
// the model.
class AccountModelService final : public AccountService {
public:
    explicit AccountModelService(std::unique_ptr<AccountModel> model);

    AccountModel& model() { return *m_model; }
    // What the account pages built from now on hand to their organization section.
    void setEnterpriseSupport(std::optional<EnterpriseAccountSupport> support) { m_enterprise = std::move(support); }

    void start() override;
    void stop() override;
    QString automationAccountID() const override;
    std::optional<QString> automationDeviceID() const override;
    QString automationDeviceName() const override;
    QList<AutomationDevice> automationDevices() const override;
    QCoro::Task<void> refreshAutomationDevices() override;
    bool hasAppleSession() const override;
    void handleSignInCallback(const QString& url) override;
    QWidget* makeAccountPage() override;
    QWidget* makeOurAppsPage() override;
    bool showsOurApps() const override;

private:
    std::unique_ptr<AccountModel> m_model;
    std::optional<EnterpriseAccountSupport> m_enterprise;
};

} // namespace orlentis
