#pragma once

#include "OrlentisAccounts/DeviceInventory.h"

#include <QPointer>
#include <QWidget>

class QMessageBox;

namespace orlentis {

class AccountModel;
class SettingsButtonGroup;
class WorkspaceButton;

// The organization's actions on one device of its fleet, for the device's page: "Unregister…"
// behind a confirmation, offered only while the pane rules allow it (not for a device already
// blocked or replaced) and enabled only while no account action runs. The device is read from the
// model's fleet as it changes; the entry given stands in while the fleet no longer lists it.
class EnterpriseDeviceControls : public QWidget {
    Q_OBJECT
public:
    EnterpriseDeviceControls(AccountModel& model, DeviceInventory::Device device, bool isThisDevice,
                             QWidget* parent = nullptr);

    WorkspaceButton* unregisterButton() const { return m_unregister; }
    QMessageBox* confirmation() const { return m_confirmation; }
    // Opens the confirmation ("Unregister <name>?").
    void confirmUnregister();

private:
    DeviceInventory::Device currentDevice() const;
    void refresh();

    QPointer<AccountModel> m_model;
    DeviceInventory::Device m_device;
    bool m_isThisDevice;
    SettingsButtonGroup* m_group;
    WorkspaceButton* m_unregister;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace orlentis
