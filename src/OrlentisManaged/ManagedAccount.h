#pragma once

#include "OrlentisAccounts/DeploymentStatus.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace orlentis {

class AccountModel;

// What the managed deployment needs of the account: who is signed in and whether that person may
// lift this device's deployment, the device's name and identifier, and the two managed check-ins.
// The application's implementation is over its account model; tests give their own. Main thread.
class ManagedAccount : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool hasAppleSession() const = 0;
    // Whether the person signed in with Apple is an owner or administrator of the organization.
    virtual bool administersOrganization(const QString& organizationID) const = 0;
    // The organization this device is enrolled under (its device session's), if any.
    virtual std::optional<QString> enrolledOrganizationID() const = 0;
    virtual QString organizationDisplayName() const = 0;
    virtual std::optional<QString> automationDeviceID() const = 0;
    virtual QString deviceName() const = 0;
    virtual bool deviceSessionIsUsable() const = 0;
    virtual QCoro::Task<void> renameThisDevice(QString name) = 0;
    // The enrollment token is a bearer secret: passed on, never kept or logged.
    virtual QCoro::Task<bool> enroll(QString enrollmentToken, std::optional<QString> serialNumber,
                                     DeploymentStatus deployment) = 0;
    virtual QCoro::Task<bool> reportManagedStatus(std::optional<QString> serialNumber, DeploymentStatus deployment) = 0;
    virtual void clearDeviceSession() = 0;

Q_SIGNALS:
    // The session, its kind or the organizations the person administers changed.
    void changed();
};

// The account model as the managed deployment sees it.
class AccountModelManagedAccount final : public ManagedAccount {
public:
    explicit AccountModelManagedAccount(AccountModel& model, QObject* parent = nullptr);

    bool hasAppleSession() const override;
    bool administersOrganization(const QString& organizationID) const override;
    std::optional<QString> enrolledOrganizationID() const override;
    QString organizationDisplayName() const override;
    std::optional<QString> automationDeviceID() const override;
    QString deviceName() const override;
    bool deviceSessionIsUsable() const override;
    QCoro::Task<void> renameThisDevice(QString name) override;
    QCoro::Task<bool> enroll(QString enrollmentToken, std::optional<QString> serialNumber,
                             DeploymentStatus deployment) override;
    QCoro::Task<bool> reportManagedStatus(std::optional<QString> serialNumber, DeploymentStatus deployment) override;
    void clearDeviceSession() override;

private:
    AccountModel& m_model;
};

} // namespace orlentis
