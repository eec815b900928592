#include "OrlentisAccountUI/EnterpriseDeviceControls.h"

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccounts/EnterpriseAccountChrome.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace orlentis {

namespace {

// The organization is read when the task starts, not when the dialog opened; with none selected
// nothing is sent. The model reports a failure through its notice.
QCoro::Task<void> unregisterDetached(QPointer<AccountModel> model, QString deviceID)
{
    if (!model)
        co_return;
    const auto organizationID = model->enterprise().organizationID();
    if (!organizationID)
        co_return;
    co_await model->enterprise().unregisterFleetDevice(std::move(deviceID), *organizationID);
}

// A QPushButton makes "&" a mnemonic: a device named "R&D Mac" would otherwise give the
// destructive button a shortcut and lose its "&".
QString buttonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(u'&', QStringLiteral("&&"));
}

} // namespace

EnterpriseDeviceControls::EnterpriseDeviceControls(AccountModel& model, DeviceInventory::Device device, bool isThisDevice,
                                                   QWidget* parent)
    : QWidget(parent), m_model(&model), m_device(std::move(device)), m_isThisDevice(isThisDevice)
{
    setObjectName(QStringLiteral("enterpriseDeviceControls"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    m_group = new SettingsButtonGroup(this);
    m_unregister = new WorkspaceButton(QStringLiteral("Unregister…"), WorkspaceButtonRole::destructive);
    m_unregister->setObjectName(QStringLiteral("unregisterDevice"));
    m_group->addButton(m_unregister);
    stack->addWidget(m_group, 0, Qt::AlignLeading);
    connect(m_unregister, &QPushButton::clicked, this, [this] { confirmUnregister(); });
    connect(&model, &AccountModel::changed, this, [this] { refresh(); });
    connect(&model.enterprise(), &EnterpriseAdministration::changed, this, [this] { refresh(); });
    refresh();
}

DeviceInventory::Device EnterpriseDeviceControls::currentDevice() const
{
    if (m_model) {
        for (const auto& listed : m_model->enterprise().devices()) {
            if (listed.id == m_device.id)
                return listed;
        }
    }
    return m_device;
}

void EnterpriseDeviceControls::refresh()
{
    if (!m_model)
        return;
    const auto device = currentDevice();
    const bool offered = EnterpriseAccountChrome::actions(true, device, m_isThisDevice).unregister;
    const bool idle = m_model->activity() == AccountModel::Activity::idle;
    m_unregister->setVisible(offered);
    m_unregister->setEnabled(idle);
    m_group->setVisible(offered);
    if (m_confirmation) {
        if (auto* action = m_confirmation->findChild<QAbstractButton*>(QStringLiteral("confirmUnregister")))
            action->setEnabled(offered && idle);
    }
}

void EnterpriseDeviceControls::confirmUnregister()
{
    if (m_confirmation)
        return;
    const auto device = currentDevice();
    const QString title = QStringLiteral("Unregister ") + device.name + u'?';
    auto* alert = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("unregisterConfirmation"));
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* unregister = alert->addButton(buttonText(QStringLiteral("Unregister ") + device.name), QMessageBox::DestructiveRole);
    unregister->setObjectName(QStringLiteral("confirmUnregister"));
    unregister->setAccessibleName(QStringLiteral("Unregister ") + device.name);
    alert->setDefaultButton(cancel);
    DesignAlert::style(*alert);
    const QString deviceID = device.id;
    connect(alert, &QMessageBox::finished, this, [this, alert, unregister, deviceID] {
        if (alert->clickedButton() == unregister)
            unregisterDetached(m_model, deviceID);
    });
    m_confirmation = alert;
    refresh();
    alert->open();
}

} // namespace orlentis
