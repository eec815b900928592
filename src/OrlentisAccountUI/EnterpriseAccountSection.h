#pragma once

#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "OrlentisAccountUI/EnterpriseAccountSupport.h"
#include "OrlentisAccountUI/EnterpriseExportSheet.h"
#include "OrlentisAccounts/EnterpriseAdministrator.h"
#include "OrlentisAccounts/EnterpriseOrganization.h"
#include "OrlentisDesign/CoalescedCall.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace orlentis {

class AccountModel;
class DesignLabel;
class EnterpriseAdministratorsBlock;
class OfflineDefaultsStore;
class WorkspaceButton;
class WorkspacePanel;

// The organization part of the account pane: the organization picker, the deployment commands,
// the fleet, the administrators and the removal of this device's managed data. It is a view over
// the account model's organization side and keeps only the state of its flows (which sheet,
// confirmation or folder picker is up, what the next folder is for, the forms' texts).
class EnterpriseAccountSection : public QWidget {
    Q_OBJECT
public:
    enum class SheetStepKind { warning, url, result };
    struct SheetStep {
        SheetStepKind kind = SheetStepKind::warning;
        std::optional<EnterpriseExportOutcome> outcome; // with `result`
        bool operator==(const SheetStep&) const = default;
    };
    enum class FilePurpose { exportDeployment, rotate, revoke, csv };

    // Shows a folder picker and answers with the chosen folder, or nothing when it was cancelled.
    using FolderPicker = std::function<void(QWidget* parent, std::function<void(std::optional<QString>)> done)>;
    // The fleet list of the devices panel, built for the section that shows it.
    using FleetListFactory = std::function<QWidget*(EnterpriseAccountSection& section)>;

    struct Inputs {
        std::optional<EnterpriseAccountSupport> enterprise = std::nullopt;
        std::function<void(const QString& deviceID)> onOpenDevice = nullptr;
        FolderPicker pickFolder = nullptr;       // the desktop's folder dialog when null
        FleetListFactory makeFleetList = nullptr; // the devices panel stays hidden when null
        // Before the folder picker opens, so the export sheet has closed first.
        std::chrono::milliseconds pickerDelay = std::chrono::milliseconds(350);
    };

    static inline const QString fleetFileName = QStringLiteral("orlentis-fleet.csv");
    // The fleet of the selected organization: its rows open on the pane's device page, its export
    // asks for a folder here.
    static FleetListFactory fleetList();

    EnterpriseAccountSection(AccountModel& model, Inputs inputs, QWidget* parent = nullptr);
    ~EnterpriseAccountSection() override;

    AccountModel& model() const { return m_model; }
    std::optional<EnterpriseOrganization> selectedOrganization() const;
    bool showsCorporateFleet() const { return m_showsCorporateFleet; }
    bool isWorking() const { return m_working; }
    // Disables every command: a folder write or an administrator change runs, or an account action.
    bool isBusy() const;
    void setWorking(bool working);

    // Flow state.
    bool exportSheetShown() const { return m_exportSheet != nullptr; }
    const SheetStep& exportStep() const { return m_exportStep; }
    const QString& configurationURLText() const { return m_configurationURLText; }
    void setConfigurationURLText(const QString& text) { m_configurationURLText = text; }
    const std::optional<QString>& urlError() const { return m_urlError; }
    FilePurpose filePurpose() const { return m_filePurpose; }
    void setFilePurpose(FilePurpose purpose) { m_filePurpose = purpose; }
    const std::optional<QString>& pendingToken() const { return m_pendingToken; }
    const QList<EnterpriseAdministrator>& administrators() const { return m_administrators; }
    QString memberAccountID;
    EnterpriseRole memberRole = EnterpriseRole::admin;
    QString transferID;
    const std::optional<QString>& offeredTransferID() const { return m_offeredTransferID; }

    // Commands, as the buttons run them.
    void openExportSheet();
    void continueFromWarning();
    void continueFromURL();
    void closeExportSheet();
    void confirmTokenCommand(FilePurpose purpose);
    void startTokenCommand(FilePurpose purpose);
    void confirmRemoval();
    void removeManagedData();
    // Opens the folder picker for a fleet CSV.
    void exportFleet();
    // Opens a device of the fleet on the pane's device page.
    void openDevice(const QString& deviceID);
    void openFolderPicker();
    QCoro::Task<void> writeIntoFolder(QString folder);
    void selectOrganization(const QString& accountID);

    // Administrator actions; each holds `working` for its whole run.
    QCoro::Task<void> addAdministrator(EnterpriseOrganization organization);
    QCoro::Task<void> changeRole(EnterpriseOrganization organization, EnterpriseAdministrator member);
    QCoro::Task<void> removeMember(EnterpriseOrganization organization, EnterpriseAdministrator member);
    QCoro::Task<void> startTransfer(EnterpriseOrganization organization, EnterpriseAdministrator member);
    QCoro::Task<void> acceptOwnership(EnterpriseOrganization organization);

    // Loads the organizations now (the pane does so when it shows and whenever the session
    // becomes usable for organization calls).
    QCoro::Task<void> load();
    QCoro::Task<void> refreshOrganization();

    // Widgets a test or a person finds.
    WorkspacePanel* organizationPanel() const { return m_organizationPanel; }
    QComboBox* organizationPicker() const { return m_picker; }
    WorkspacePanel* deploymentPanel() const { return m_deploymentPanel; }
    WorkspacePanel* devicesPanel() const { return m_devicesPanel; }
    WorkspacePanel* administratorsPanel() const { return m_administratorsPanel; }
    WorkspacePanel* removalPanel() const { return m_removalPanel; }
    WorkspaceButton* exportButton() const { return m_exportButton; }
    WorkspaceButton* rotateButton() const { return m_rotateButton; }
    WorkspaceButton* revokeButton() const { return m_revokeButton; }
    QWidget* removalRow() const { return m_removalRow; }
    EnterpriseAdministratorsBlock* administratorsBlock() const { return m_administratorsBlock; }
    EnterpriseExportSheet* exportSheet() const { return m_exportSheet; }
    QMessageBox* confirmation() const { return m_confirmation; }

    // Applies the model now instead of on the next turn of the event loop.
    void renderNow() { render(); }

Q_SIGNALS:
    void showsCorporateFleetChanged(bool shows);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> reloadAdministrators(QString organizationID);
    void setShowsCorporateFleet(bool shows);
    void modelChanged();
    void scheduleRender() { m_render.schedule(); }
    void render();
    void renderPicker();
    void showExportSheet();
    void startPickerDelay();
    QCoro::Task<void> exportDeployment(QString folder);
    QCoro::Task<void> rewriteManagedFile(QString folder, bool revoke);
    QCoro::Task<void> writeFleet(QString folder);
    OfflineDefaultsStore& defaults();
    QMessageBox* makeConfirmation(const QString& name, const QString& title, const QString& message,
                                  const QString& action, std::function<void()> onAction);

    AccountModel& m_model;
    Inputs m_inputs;
    std::unique_ptr<OfflineDefaultsStore> m_defaults;

    bool m_showsCorporateFleet = false;
    bool m_working = false;
    SheetStep m_exportStep;
    QString m_configurationURLText;
    std::optional<QString> m_urlError;
    FilePurpose m_filePurpose = FilePurpose::exportDeployment;
    std::optional<QString> m_pendingToken;
    QList<EnterpriseAdministrator> m_administrators;
    std::optional<QString> m_offeredTransferID;

    // What the loading task last ran for: the session token, once organization calls may use it.
    std::optional<QString> m_loadedFor;
    bool m_loadedOnce = false;
    std::optional<QString> m_shownOrganizationID;
    quint64 m_loadGeneration = 0;

    WorkspacePanel* m_organizationPanel = nullptr;
    QComboBox* m_picker = nullptr;
    QStringList m_pickerIDs;
    WorkspacePanel* m_deploymentPanel = nullptr;
    WorkspaceButton* m_exportButton = nullptr;
    WorkspaceButton* m_rotateButton = nullptr;
    WorkspaceButton* m_revokeButton = nullptr;
    WorkspacePanel* m_devicesPanel = nullptr;
    QPointer<QWidget> m_fleetList;
    WorkspacePanel* m_administratorsPanel = nullptr;
    EnterpriseAdministratorsBlock* m_administratorsBlock = nullptr;
    WorkspacePanel* m_removalPanel = nullptr;
    QWidget* m_removalRow = nullptr;
    QPointer<EnterpriseExportSheet> m_exportSheet;
    QPointer<QMessageBox> m_confirmation;
    CoalescedCall m_render{this, [this] { render(); }};
};

} // namespace orlentis
