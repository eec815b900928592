#pragma once

#include "Orlentis/ShellServices.h"
#include "OrlentisAccountUI/AccountModel.h"

#include <memory>

namespace orlentis {

// The account model as the shell's account service: start-up and stop start and stop its
// check-ins, automations read the account and device from it, and the shell's two hooks reach
// the model.
class AccountModelService final : public AccountService {
public:
    explicit AccountModelService(std::unique_ptr<AccountModel> model);

    AccountModel& model() { return *m_model; }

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
};

} // namespace orlentis
