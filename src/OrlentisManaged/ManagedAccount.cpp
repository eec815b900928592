#include "OrlentisManaged/ManagedAccount.h"

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"

namespace orlentis {

AccountModelManagedAccount::AccountModelManagedAccount(AccountModel& model, QObject* parent)
    : ManagedAccount(parent)
    , m_model(model)
{
    connect(&m_model, &AccountModel::changed, this, [this](AccountModel::Property property) {
        if (property != AccountModel::Property::account)
            return;
        // Whether the person may lift the deployment depends on the organizations they administer.
        if (m_model.hasAppleSession() && m_model.isSignedIn())
            m_model.enterprise().loadEnterpriseOrganizations();
        Q_EMIT changed();
    });
    connect(&m_model.enterprise(), &EnterpriseAdministration::changed, this, &ManagedAccount::changed);
}

bool AccountModelManagedAccount::hasAppleSession() const
{
    return m_model.hasAppleSession();
}

bool AccountModelManagedAccount::administersOrganization(const QString& organizationID) const
{
    if (!m_model.hasAppleSession() || !m_model.isSignedIn() || organizationID.isEmpty())
        return false;
    for (const EnterpriseOrganization& organization : m_model.enterprise().organizations()) {
        if (organization.accountID == organizationID
            && (organization.role == EnterpriseRole::owner || organization.role == EnterpriseRole::admin))
            return true;
    }
    return false;
}

std::optional<QString> AccountModelManagedAccount::enrolledOrganizationID() const
{
    const auto& account = m_model.account();
    if (!account || !account->isDeviceSession())
        return std::nullopt;
    if (account->organizationID && !account->organizationID->isEmpty())
        return account->organizationID;
    return account->accountID.isEmpty() ? std::nullopt : std::optional<QString>(account->accountID);
}

QString AccountModelManagedAccount::organizationDisplayName() const
{
    return m_model.organizationDisplayName();
}

std::optional<QString> AccountModelManagedAccount::automationDeviceID() const
{
    return m_model.automationDeviceID();
}

QString AccountModelManagedAccount::deviceName() const
{
    return m_model.deviceName();
}

bool AccountModelManagedAccount::deviceSessionIsUsable() const
{
    return m_model.deviceSessionIsUsable();
}

QCoro::Task<void> AccountModelManagedAccount::renameThisDevice(QString name)
{
    co_await m_model.renameThisDevice(std::move(name));
}

QCoro::Task<bool> AccountModelManagedAccount::enroll(QString enrollmentToken, std::optional<QString> serialNumber,
                                                    DeploymentStatus deployment)
{
    co_return co_await m_model.enroll(std::move(enrollmentToken), std::move(serialNumber), std::move(deployment));
}

QCoro::Task<bool> AccountModelManagedAccount::reportManagedStatus(std::optional<QString> serialNumber,
                                                                 DeploymentStatus deployment)
{
    co_return co_await m_model.reportManagedStatus(std::move(serialNumber), std::move(deployment));
}

void AccountModelManagedAccount::clearDeviceSession()
{
    m_model.clearDeviceSession();
}

} // namespace orlentis
