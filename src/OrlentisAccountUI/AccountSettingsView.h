#pragma once

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/DeviceViews.h"
#include "OrlentisAccountUI/EnterpriseAccountSection.h"
#include "OrlentisDesign/CoalescedCall.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAction;
class QBoxLayout;
class QLabel;
class QMessageBox;
class QStackedLayout;
class QVBoxLayout;

namespace orlentis {

class AccountAvatar;
class DesignLabel;
class DeviceDetailView;
class DeviceNameEditor;
class SettingsNotice;
class WorkspaceButton;
class WorkspacePage;
class WorkspacePanel;
class WorkspacePill;

// The "Sign in with Apple" button of the browser sign-in: black on light, white on dark.
class AppleSignInButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppleSignInButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {220, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The progress capsule at the bottom of the account pane while an account action runs; while the
// browser sign-in waits it offers Cancel.
class AccountActivityOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AccountActivityOverlay(AccountModel& model, QWidget* parent);

    static QString text(AccountModel::Activity activity);
    WorkspaceButton* cancelButton() const { return m_cancel; }
    DesignLabel* label() const { return m_label; }
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AccountModel& m_model;
    ProgressSpinner* m_spinner;
    DesignLabel* m_label;
    WorkspaceButton* m_cancel;
};

// The account page of the settings: who is signed in, sign-in through the browser, this
// computer's name, the account's devices and their pages, sign-out and deletion. It keeps no
// account state: it reads the model and starts its operations, and shows the model's notice.
class AccountSettingsView : public QWidget {
    Q_OBJECT
public:
    // `organization` carries the application's organization support into the organization section
    // (none: no deployment export and no removal of managed data); its open-device action is the pane's.
    explicit AccountSettingsView(AccountModel& model, EnterpriseAccountSection::Inputs organization = {},
                                 QWidget* parent = nullptr);

    static constexpr int kMaxWidth = 820;

    AccountModel& model() const { return m_model; }
    const std::optional<QString>& openDeviceID() const { return m_openDeviceID; }
    void openDevice(const QString& deviceID);
    void closeDevice();
    void confirmDelete();
    // Check in now and reload the devices, whatever the check-in answered.
    QCoro::Task<void> refresh();
    // The page's Refresh command (F5, Ctrl+R and the header's button): the refresh above, once at a time.
    QAction* refreshAction() const { return m_refreshAction; }
    WorkspaceButton* refreshButton() const { return m_refreshButton; }

    WorkspacePage* accountPage() const { return m_page; }
    DeviceDetailView* devicePage() const { return m_devicePage; }
    AccountActivityOverlay* overlay() const { return m_overlay; }
    QMessageBox* noticeAlert() const { return m_noticeAlert; }
    QMessageBox* deleteConfirmation() const { return m_deleteConfirmation; }
    AppleSignInButton* signInButton() const { return m_signIn; }
    WorkspaceButton* signOutButton() const { return m_signOut; }
    DeviceNameEditor* nameEditor() const { return m_nameEditor; }
    QWidget* devicesPanel() const;
    EnterpriseAccountSection* organizationSection() const { return m_organizationSection; }
    bool showsCorporateFleet() const { return m_showsCorporateFleet; }
    QWidget* deletePanel() const;
    QWidget* connectivityNotice() const;
    QWidget* devicesNotice() const;

    // Applies the model's state now instead of at the next turn of the event loop.
    void renderNow() { render(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRender();
    void render();
    void renderIdentity();
    void renderDevices();
    void renderNotice();
    void renderOrganization();
    void startRefresh();
    void runRefreshAction();
    void setRefreshing(bool refreshing);

    AccountModel& m_model;
    QStackedLayout* m_stack = nullptr;
    WorkspacePage* m_page = nullptr;
    QAction* m_refreshAction = nullptr;
    WorkspaceButton* m_refreshButton = nullptr;
    bool m_refreshing = false;
    QPointer<DeviceDetailView> m_devicePage;
    AccountActivityOverlay* m_overlay = nullptr;

    WorkspacePanel* m_accountPanel = nullptr;
    EnterpriseAccountSection::Inputs m_organizationInputs;
    QPointer<EnterpriseAccountSection> m_organizationSection;
    bool m_showsCorporateFleet = false;
    QBoxLayout* m_identityLayout = nullptr;
    AccountAvatar* m_avatar = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_subtitle = nullptr;
    WorkspacePill* m_pill = nullptr;
    WorkspaceButton* m_signOut = nullptr;
    QWidget* m_signInBlock = nullptr;
    DesignLabel* m_expiredText = nullptr;
    AppleSignInButton* m_signIn = nullptr;
    SettingsNotice* m_connectivity = nullptr;
    ProgressSpinner* m_connectivitySpinner = nullptr;
    WorkspaceButton* m_connectivityRetry = nullptr;
    DeviceNameEditor* m_nameEditor = nullptr;
    WorkspacePanel* m_devicesPanel = nullptr;
    QVBoxLayout* m_devicesLayout = nullptr;
    QPointer<QWidget> m_devicesContent;
    QPointer<SettingsNotice> m_devicesNotice;
    QPointer<WorkspaceButton> m_devicesRetry;
    QString m_devicesKey;
    WorkspacePanel* m_deletePanel = nullptr;
    QAbstractButton* m_deleteRow = nullptr;

    std::optional<QString> m_openDeviceID;
    QPointer<QMessageBox> m_noticeAlert;
    QPointer<QMessageBox> m_deleteConfirmation;
    CoalescedCall m_render{this, [this] { render(); }};
};

} // namespace orlentis
