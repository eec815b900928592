#include "OrlentisAccountUI/EnterpriseAccountSection.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "NimbraCore/UuidText.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseAdministratorsBlock.h"
#include "OrlentisAccountUI/EnterpriseExportSheet.h"
#include "OrlentisAccountUI/FleetListView.h"
#include "OrlentisAccounts/EnterpriseAccountChrome.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orlentis {

namespace {

const QString kRemovalMessage = QStringLiteral(
    "This clears the managed configuration, its opening group, and the device session. Personal Spaces stay on "
    "this computer.");
const QString kRemovedText = QStringLiteral(
    "The managed configuration and device session were cleared. Personal Spaces were left in place.");
const QString kTokenChangedPrefix =
    QStringLiteral("The token changed. Choose the command again to write the managed file. ");

// A file of ours in the chosen folder, created (owner-only) before anything irreversible is asked
// of the service, so a folder that cannot take it costs no token; written whole and renamed into
// place on commit, removed when dropped uncommitted.
class PendingFile {
public:
    PendingFile(const QString& folder, const QString& name)
        : m_target(QDir(folder).filePath(name))
        , m_temporary(QDir(folder).filePath(QStringLiteral(".orlentis-%1.tmp")
                                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())))
    {
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(QFile::encodeName(m_temporary).constData());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool commit(const QByteArray& bytes)
    {
        if (m_fd < 0)
            return false;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += n;
        }
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed)
            return false;
        m_committed = ::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) == 0;
        return m_committed;
    }

private:
    QString m_target;
    QString m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

QString newRequestID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString writeFailedText()
{
    return EnterpriseDeploymentExport::errorDescription(EnterpriseExportError::writeFailed);
}

void defaultFolderPicker(QWidget* parent, std::function<void(std::optional<QString>)> done)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose a Folder"));
    dialog->setObjectName(QStringLiteral("enterpriseFolderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& folder) {
        *answered = true;
        done(folder);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, answered] {
        if (!*answered)
            done(std::nullopt);
    });
    dialog->open();
}

// Runs a section task to its end; the section may be gone by then, which each task checks itself.
void detach(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task));
}

} // namespace

EnterpriseAccountSection::EnterpriseAccountSection(AccountModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("enterpriseAccountSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(28);

    m_organizationPanel = new WorkspacePanel(QStringLiteral("Organization"));
    m_organizationPanel->setObjectName(QStringLiteral("organizationPanel"));
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("organizationPicker"));
    m_picker->setAccessibleName(QStringLiteral("Organization"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_pickerIDs.size())
            selectOrganization(m_pickerIDs.at(index));
    });
    m_organizationPanel->addWidget(m_picker, Qt::AlignLeft);
    layout->addWidget(m_organizationPanel);

    m_deploymentPanel = new WorkspacePanel(
        QStringLiteral("Deployment"), QStringLiteral("Export from this setup device. It is not linked to the organization."));
    m_deploymentPanel->setObjectName(QStringLiteral("deploymentPanel"));
    auto* commands = new SettingsButtonGroup;
    m_exportButton = new WorkspaceButton(QStringLiteral("Export Deployment"), WorkspaceButtonRole::prominent);
    m_exportButton->setObjectName(QStringLiteral("exportDeployment"));
    m_rotateButton = new WorkspaceButton(QStringLiteral("Rotate Enrollment Token…"), WorkspaceButtonRole::standard);
    m_rotateButton->setObjectName(QStringLiteral("rotateEnrollmentToken"));
    m_revokeButton = new WorkspaceButton(QStringLiteral("Revoke Device Sessions…"), WorkspaceButtonRole::destructive);
    m_revokeButton->setObjectName(QStringLiteral("revokeDeviceSessions"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] { openExportSheet(); });
    connect(m_rotateButton, &QPushButton::clicked, this, [this] { confirmTokenCommand(FilePurpose::rotate); });
    connect(m_revokeButton, &QPushButton::clicked, this, [this] { confirmTokenCommand(FilePurpose::revoke); });
    for (QWidget* button : {m_exportButton, m_rotateButton, m_revokeButton})
        commands->addButton(button);
    m_deploymentPanel->addWidget(commands);
    layout->addWidget(m_deploymentPanel);

    m_devicesPanel = new WorkspacePanel(QStringLiteral("Devices"));
    m_devicesPanel->setObjectName(QStringLiteral("organizationDevicesPanel"));
    layout->addWidget(m_devicesPanel);

    m_administratorsPanel = new WorkspacePanel(QStringLiteral("Administrators"), QString());
    m_administratorsPanel->setObjectName(QStringLiteral("administratorsPanel"));
    m_administratorsBlock = new EnterpriseAdministratorsBlock(*this);
    m_administratorsPanel->addWidget(m_administratorsBlock);
    layout->addWidget(m_administratorsPanel);

    m_removalPanel = new WorkspacePanel(QString());
    m_removalPanel->setObjectName(QStringLiteral("managedRemovalPanel"));
    auto* removal = new SettingsButtonRow(QStringLiteral("Remove Managed Data…"), std::nullopt, QStringLiteral("trash"),
                                          LibraryPalette::accent(), SettingsRowRole::destructive, std::nullopt,
                                          SettingsRowAccessory::none, [this] { confirmRemoval(); });
    removal->setObjectName(QStringLiteral("removeManagedData"));
    m_removalRow = removal;
    m_removalPanel->addWidget(removal);
    layout->addWidget(m_removalPanel);

    m_shownOrganizationID = m_model.enterprise().organizationID();
    connect(&m_model, &AccountModel::changed, this, [this] { modelChanged(); });
    connect(&m_model.enterprise(), &EnterpriseAdministration::changed, this, [this] { modelChanged(); });
    render();
    QMetaObject::invokeMethod(this, [this] { modelChanged(); }, Qt::QueuedConnection);
}

EnterpriseAccountSection::~EnterpriseAccountSection()
{
    // Leaving the pane cancels the loading task: its answer is dropped.
    ++m_loadGeneration;
}

OfflineDefaultsStore& EnterpriseAccountSection::defaults()
{
    if (!m_defaults)
        m_defaults = std::make_unique<OfflineDefaultsStore>(m_model.defaults());
    return *m_defaults;
}

std::optional<EnterpriseOrganization> EnterpriseAccountSection::selectedOrganization() const
{
    const auto& id = m_model.enterprise().organizationID();
    if (!id)
        return std::nullopt;
    for (const auto& organization : m_model.enterprise().organizations()) {
        if (organization.accountID == *id)
            return organization;
    }
    return std::nullopt;
}

bool EnterpriseAccountSection::isBusy() const
{
    return m_working || m_model.activity() != AccountModel::Activity::idle;
}

EnterpriseAccountSection::FleetListFactory EnterpriseAccountSection::fleetList()
{
    return [](EnterpriseAccountSection& section) -> QWidget* {
        auto* list = new FleetListView(section.m_model, [section = QPointer(&section)](const QString& deviceID) {
            if (section)
                section->openDevice(deviceID);
        });
        connect(list, &FleetListView::exportRequested, &section, [&section] { section.exportFleet(); });
        return list;
    };
}

void EnterpriseAccountSection::setWorking(bool working)
{
    if (m_working == working)
        return;
    m_working = working;
    scheduleRender();
}

void EnterpriseAccountSection::setShowsCorporateFleet(bool shows)
{
    if (m_showsCorporateFleet == shows)
        return;
    m_showsCorporateFleet = shows;
    scheduleRender();
    Q_EMIT showsCorporateFleetChanged(shows);
}

void EnterpriseAccountSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    modelChanged();
}

// The organizations load once the session can make organization calls: the token alone is not
// enough, since right after a sign-in the first check-in still runs and no call may use it yet.
void EnterpriseAccountSection::modelChanged()
{
    scheduleRender();
    if (!m_model.hasAppleSession()) {
        m_loadedFor.reset();
        setShowsCorporateFleet(false);
    } else if (const auto key = m_model.enterprise().enterpriseToken(); key && key != m_loadedFor) {
        m_loadedFor = key;
        detach(load());
    }
    const auto& id = m_model.enterprise().organizationID();
    if (id != m_shownOrganizationID) {
        m_shownOrganizationID = id;
        m_administrators.clear();
        detach(refreshOrganization());
    }
}

QCoro::Task<void> EnterpriseAccountSection::load()
{
    const quint64 generation = ++m_loadGeneration;
    QPointer<EnterpriseAccountSection> self(this);
    if (!m_model.hasAppleSession()) {
        setShowsCorporateFleet(false);
        co_return;
    }
    co_await m_model.enterprise().loadEnterpriseOrganizations();
    if (!self || generation != m_loadGeneration)
        co_return;
    EnterpriseAdministration& enterprise = m_model.enterprise();
    const auto& organizations = enterprise.organizations();
    std::optional<QString> chosen = enterprise.organizationID();
    const auto listed = [&](const QString& id) {
        return std::any_of(organizations.begin(), organizations.end(),
                           [&](const EnterpriseOrganization& organization) { return organization.accountID == id; });
    };
    if (!chosen || !listed(*chosen)) {
        chosen.reset();
        for (const auto& organization : organizations) {
            if (EnterpriseAccountChrome::isCorporateAdministrator(organization)) {
                chosen = organization.accountID;
                break;
            }
        }
        if (!chosen && !organizations.isEmpty())
            chosen = organizations.first().accountID;
    }
    // The refresh below is this selection's; the change itself starts no second one.
    m_shownOrganizationID = chosen;
    enterprise.setOrganizationID(chosen);
    co_await refreshOrganization();
}

QCoro::Task<void> EnterpriseAccountSection::refreshOrganization()
{
    QPointer<EnterpriseAccountSection> self(this);
    QPointer<EnterpriseAdministration> enterprise(&m_model.enterprise());
    const auto organization = selectedOrganization();
    setShowsCorporateFleet(EnterpriseAccountChrome::isCorporateAdministrator(organization));
    scheduleRender();
    if (!organization || !m_showsCorporateFleet)
        co_return;
    const QString id = organization->accountID;
    co_await enterprise->reloadEnterpriseFleet(id);
    if (!self || !enterprise)
        co_return;
    const auto list = co_await enterprise->loadEnterpriseAdministrators(id);
    if (!self || !list)
        co_return;
    // A list of an organization no longer shown is dropped.
    if (const auto shown = selectedOrganization(); shown && shown->accountID == id) {
        m_administrators = list->members;
        scheduleRender();
    }
}

void EnterpriseAccountSection::selectOrganization(const QString& accountID)
{
    m_model.enterprise().setOrganizationID(accountID);
}

// MARK: Deployment commands

void EnterpriseAccountSection::openExportSheet()
{
    m_exportStep = SheetStep{SheetStepKind::warning, std::nullopt};
    showExportSheet();
}

void EnterpriseAccountSection::showExportSheet()
{
    if (!m_exportSheet) {
        auto* sheet = new EnterpriseExportSheet(*this);
        m_exportSheet = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            sheet->deleteLater();
            if (m_exportSheet == sheet)
                m_exportSheet = nullptr;
        });
        m_exportSheet->open();
    }
    m_exportSheet->update();
}

void EnterpriseAccountSection::closeExportSheet()
{
    if (!m_exportSheet)
        return;
    QPointer<EnterpriseExportSheet> sheet = m_exportSheet;
    m_exportSheet = nullptr;
    // Called from the sheet's own buttons: it goes on the next turn.
    QTimer::singleShot(0, sheet, [sheet] {
        if (sheet) {
            sheet->hide();
            sheet->deleteLater();
        }
    });
}

void EnterpriseAccountSection::continueFromWarning()
{
    m_filePurpose = FilePurpose::exportDeployment;
    const auto remembered = EnterpriseDeploymentExport::rememberedConfigurationURL(defaults());
    if (!remembered) {
        m_urlError.reset();
        m_exportStep = SheetStep{SheetStepKind::url, std::nullopt};
        if (m_exportSheet)
            m_exportSheet->update();
        return;
    }
    m_configurationURLText = *remembered;
    closeExportSheet();
    startPickerDelay();
}

void EnterpriseAccountSection::continueFromURL()
{
    if (!EnterpriseDeploymentExport::acceptedConfigurationURL(m_configurationURLText)) {
        m_urlError = QStringLiteral("Enter an HTTPS URL with a host and no user, password, or fragment.");
        if (m_exportSheet)
            m_exportSheet->update();
        return;
    }
    m_urlError.reset();
    closeExportSheet();
    startPickerDelay();
}

void EnterpriseAccountSection::confirmTokenCommand(FilePurpose purpose)
{
    if (m_confirmation)
        return;
    const bool revoke = purpose == FilePurpose::revoke;
    m_confirmation = makeConfirmation(
        revoke ? QStringLiteral("revokeConfirmation") : QStringLiteral("rotateConfirmation"),
        revoke ? QStringLiteral("Revoke device sessions?") : QStringLiteral("Rotate the enrollment token?"),
        revoke ? EnterpriseDeploymentExport::revokeMessage : EnterpriseDeploymentExport::rotateManagedFileMessage,
        revoke ? QStringLiteral("Revoke Sessions") : QStringLiteral("Rotate Token"),
        [this, purpose] { startTokenCommand(purpose); });
}

void EnterpriseAccountSection::startTokenCommand(FilePurpose purpose)
{
    m_filePurpose = purpose;
    m_pendingToken.reset();
    if (!EnterpriseDeploymentExport::rememberedConfigurationURL(defaults())) {
        m_urlError.reset();
        m_exportStep = SheetStep{SheetStepKind::url, std::nullopt};
        showExportSheet();
        return;
    }
    startPickerDelay();
}

void EnterpriseAccountSection::confirmRemoval()
{
    if (m_confirmation)
        return;
    m_confirmation = makeConfirmation(QStringLiteral("removalConfirmation"),
                                      QStringLiteral("Remove managed data from this device?"), kRemovalMessage,
                                      QStringLiteral("Remove Managed Data"), [this] { removeManagedData(); });
}

QMessageBox* EnterpriseAccountSection::makeConfirmation(const QString& name, const QString& title,
                                                        const QString& message, const QString& action,
                                                        std::function<void()> onAction)
{
    auto* alert = new QMessageBox(this);
    alert->setObjectName(name);
    alert->setWindowTitle(title);
    alert->setText(title);
    alert->setInformativeText(message);
    auto* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* act = alert->addButton(action, QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    DesignAlert::markDestructive(*act);
    DesignAlert::style(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [alert, act, onAction = std::move(onAction)] {
        if (alert->clickedButton() == act)
            onAction();
    });
    alert->open();
    return alert;
}

void EnterpriseAccountSection::removeManagedData()
{
    if (!m_model.hasAppleSession() || !EnterpriseAccountChrome::isCorporateAdministrator(selectedOrganization())
        || !m_inputs.enterprise || !m_inputs.enterprise->removeManagedData)
        return;
    const auto removed = m_inputs.enterprise->removeManagedData();
    if (removed)
        m_model.setNotice(AccountModel::Notice{QStringLiteral("Managed Data Removed"), kRemovedText});
    else
        m_model.setNotice(AccountModel::Notice{QStringLiteral("Could Not Remove Managed Data"), removed.error()});
}

void EnterpriseAccountSection::exportFleet()
{
    m_filePurpose = FilePurpose::csv;
    openFolderPicker();
}

void EnterpriseAccountSection::openDevice(const QString& deviceID)
{
    if (m_inputs.onOpenDevice)
        m_inputs.onOpenDevice(deviceID);
}

void EnterpriseAccountSection::startPickerDelay()
{
    QTimer::singleShot(m_inputs.pickerDelay, this, [this] { openFolderPicker(); });
}

void EnterpriseAccountSection::openFolderPicker()
{
    QPointer<EnterpriseAccountSection> self(this);
    auto done = [self](std::optional<QString> folder) {
        if (self && folder)
            detach(self->writeIntoFolder(*folder));
    };
    if (m_inputs.pickFolder)
        m_inputs.pickFolder(this, std::move(done));
    else
        defaultFolderPicker(this, std::move(done));
}

QCoro::Task<void> EnterpriseAccountSection::writeIntoFolder(QString folder)
{
    QPointer<EnterpriseAccountSection> self(this);
    setWorking(true);
    switch (m_filePurpose) {
    case FilePurpose::exportDeployment: co_await exportDeployment(folder); break;
    case FilePurpose::rotate: co_await rewriteManagedFile(folder, false); break;
    case FilePurpose::revoke: co_await rewriteManagedFile(folder, true); break;
    case FilePurpose::csv: co_await writeFleet(folder); break;
    }
    if (self)
        setWorking(false);
}

// The Space is captured and the folder proved writable before the service is asked for a token,
// so neither a failing store nor a read-only folder costs one.
QCoro::Task<void> EnterpriseAccountSection::exportDeployment(QString folder)
{
    QPointer<EnterpriseAccountSection> self(this);
    const auto organization = selectedOrganization();
    if (!organization || !m_inputs.enterprise || !m_inputs.enterprise->captureActiveSpace)
        co_return;
    const auto url = EnterpriseDeploymentExport::acceptedConfigurationURL(m_configurationURLText);
    if (!url)
        co_return;
    const auto stopped = [this](const QString& text) {
        m_model.setNotice(AccountModel::Notice{QStringLiteral("Export Stopped"), text});
    };
    const auto snapshot = m_inputs.enterprise->captureActiveSpace();
    if (!snapshot) {
        stopped(snapshot.error().sentence(QStringLiteral("The configuration"), QStringLiteral("could not be exported")));
        co_return;
    }
    {
        PendingFile probe(folder, EnterpriseDeploymentExport::managedFileName);
        if (!probe.isOpen()) {
            stopped(writeFailedText());
            co_return;
        }
    }
    const auto revision = m_model.enterprise().enterpriseRevision(organization->accountID);
    if (!revision)
        co_return;
    const auto response = co_await m_model.enterprise().createDeploymentToken(organization->accountID, newRequestID(), *revision);
    if (!self || !response)
        co_return;
    const auto remembered = EnterpriseDeploymentExport::rememberedConfigurationURL(defaults());
    const bool plistUnchanged = !response->created && remembered && *remembered == *url;
    const auto written = EnterpriseDeploymentExport::write(*snapshot, response->token, *url, folder, plistUnchanged);
    if (!written) {
        stopped(EnterpriseDeploymentExport::errorDescription(written.error()));
        co_return;
    }
    EnterpriseDeploymentExport::rememberConfigurationURL(*url, defaults());
    m_pendingToken.reset();
    m_exportStep = SheetStep{SheetStepKind::result, *written};
    showExportSheet();
}

// The managed file is opened before the token is rotated or the sessions revoked: a folder that
// cannot take it stops the command before the old token is gone.
QCoro::Task<void> EnterpriseAccountSection::rewriteManagedFile(QString folder, bool revoke)
{
    QPointer<EnterpriseAccountSection> self(this);
    const auto organization = selectedOrganization();
    if (!organization)
        co_return;
    QString text = m_configurationURLText;
    if (text.isEmpty())
        text = EnterpriseDeploymentExport::rememberedConfigurationURL(defaults()).value_or(QString());
    const auto url = EnterpriseDeploymentExport::acceptedConfigurationURL(text);
    if (!url)
        co_return;
    auto file = std::make_shared<PendingFile>(folder, EnterpriseDeploymentExport::managedFileName);
    const QString notWritten = QStringLiteral("Managed File Not Written");
    if (!file->isOpen()) {
        m_model.setNotice(AccountModel::Notice{notWritten, writeFailedText()});
        co_return;
    }
    const auto revision = m_model.enterprise().enterpriseRevision(organization->accountID);
    if (!revision)
        co_return;
    EnterpriseAdministration& enterprise = m_model.enterprise();
    // Two plain awaits: GCC 12 frees a temporary of a conditional co_await too early.
    std::optional<DeploymentTokenResponse> response;
    if (revoke)
        response = co_await enterprise.revokeDeploymentToken(organization->accountID, newRequestID(), *revision);
    else
        response = co_await enterprise.rotateDeploymentToken(organization->accountID, newRequestID(), *revision);
    if (!self || !response)
        co_return;
    m_pendingToken = response->token;
    if (!file->commit(EnterpriseDeploymentExport::managedFileBytes(response->token, *url))) {
        m_model.setNotice(AccountModel::Notice{notWritten, kTokenChangedPrefix + writeFailedText()});
        co_return;
    }
    EnterpriseDeploymentExport::rememberConfigurationURL(*url, defaults());
    m_pendingToken.reset();
    m_model.setNotice(revoke ? AccountModel::Notice{QStringLiteral("Sessions Revoked"), EnterpriseDeploymentExport::revokeMessage}
                             : AccountModel::Notice{QStringLiteral("Token Rotated"), EnterpriseDeploymentExport::rotateManagedFileMessage});
}

QCoro::Task<void> EnterpriseAccountSection::writeFleet(QString folder)
{
    QPointer<EnterpriseAccountSection> self(this);
    const auto organization = selectedOrganization();
    if (!organization)
        co_return;
    const bool written = co_await m_model.enterprise().exportEnterpriseFleet(organization->accountID,
                                                                              QDir(folder).filePath(fleetFileName));
    if (self && written && !m_model.notice())
        m_model.setNotice(AccountModel::Notice{
            QStringLiteral("Fleet Exported"),
            QStringLiteral("The CSV lists the fleet fields already shown. It has no tokens or camera configuration.")});
}

// MARK: Administrators

// After a change went through, the list as the service now has it.
QCoro::Task<void> EnterpriseAccountSection::reloadAdministrators(QString organizationID)
{
    QPointer<EnterpriseAccountSection> self(this);
    const auto list = co_await m_model.enterprise().loadEnterpriseAdministrators(organizationID);
    if (self && list)
        m_administrators = list->members;
}

QCoro::Task<void> EnterpriseAccountSection::addAdministrator(EnterpriseOrganization organization)
{
    QPointer<EnterpriseAccountSection> self(this);
    QPointer<EnterpriseAdministration> enterprise(&m_model.enterprise());
    setWorking(true);
    const QString member = memberAccountID.trimmed();
    if (!member.isEmpty()) {
        const auto change = co_await enterprise->saveAdministrator(organization.accountID, member, memberRole);
        if (self && enterprise && change) {
            memberAccountID.clear();
            co_await reloadAdministrators(organization.accountID);
        }
    }
    if (self)
        setWorking(false);
}

QCoro::Task<void> EnterpriseAccountSection::changeRole(EnterpriseOrganization organization, EnterpriseAdministrator member)
{
    QPointer<EnterpriseAccountSection> self(this);
    QPointer<EnterpriseAdministration> enterprise(&m_model.enterprise());
    setWorking(true);
    const EnterpriseRole role = member.role == EnterpriseRole::owner ? EnterpriseRole::admin : EnterpriseRole::owner;
    if (const auto revision = enterprise->enterpriseRevision(organization.accountID)) {
        const auto change = co_await enterprise->saveEnterpriseAdministrator(organization.accountID, member.accountID, role,
                                                                             newRequestID(), *revision, member.revision);
        if (self && enterprise && change)
            co_await reloadAdministrators(organization.accountID);
    }
    if (self)
        setWorking(false);
}

QCoro::Task<void> EnterpriseAccountSection::removeMember(EnterpriseOrganization organization, EnterpriseAdministrator member)
{
    QPointer<EnterpriseAccountSection> self(this);
    QPointer<EnterpriseAdministration> enterprise(&m_model.enterprise());
    setWorking(true);
    const auto change = co_await enterprise->removeAdministrator(organization.accountID, member.accountID, member.revision);
    if (self && enterprise && change)
        co_await reloadAdministrators(organization.accountID);
    if (self)
        setWorking(false);
}

QCoro::Task<void> EnterpriseAccountSection::startTransfer(EnterpriseOrganization organization, EnterpriseAdministrator member)
{
    QPointer<EnterpriseAccountSection> self(this);
    setWorking(true);
    const auto change = co_await m_model.enterprise().transferOwnership(organization.accountID, member.accountID);
    if (!self)
        co_return;
    if (change)
        m_offeredTransferID = change->transferID;
    setWorking(false);
}

QCoro::Task<void> EnterpriseAccountSection::acceptOwnership(EnterpriseOrganization organization)
{
    QPointer<EnterpriseAccountSection> self(this);
    QPointer<EnterpriseAdministration> enterprise(&m_model.enterprise());
    setWorking(true);
    const auto change = co_await enterprise->acceptOwnership(organization.accountID, transferID.trimmed());
    if (self && enterprise && change) {
        transferID.clear();
        scheduleRender();
        const auto list = co_await enterprise->loadEnterpriseAdministrators(organization.accountID);
        if (self && list)
            m_administrators = list->members;
        if (self && enterprise) {
            co_await enterprise->loadEnterpriseOrganizations();
            // The new owner's role shows at once: the fleet, the deployment and membership editing.
            if (self)
                co_await refreshOrganization();
        }
    }
    if (self)
        setWorking(false);
}

// MARK: Rendering

void EnterpriseAccountSection::renderPicker()
{
    const auto& organizations = m_model.enterprise().organizations();
    QStringList ids;
    QStringList titles;
    for (const auto& organization : organizations) {
        ids << organization.accountID;
        titles << (organization.name.isEmpty() ? organization.accountID : organization.name);
    }
    const QSignalBlocker blocker(m_picker);
    if (ids != m_pickerIDs || m_picker->count() != titles.size()) {
        m_picker->clear();
        m_picker->addItems(titles);
        m_pickerIDs = ids;
    } else {
        for (int i = 0; i < titles.size(); ++i)
            m_picker->setItemText(i, titles.at(i));
    }
    const auto& id = m_model.enterprise().organizationID();
    m_picker->setCurrentIndex(id ? int(m_pickerIDs.indexOf(*id)) : -1);
}

void EnterpriseAccountSection::render()
{
    const auto organization = selectedOrganization();
    const bool apple = m_model.hasAppleSession();
    const bool busy = isBusy();
    const bool corporate = m_showsCorporateFleet && organization.has_value();

    renderPicker();
    m_organizationPanel->setVisible(m_model.enterprise().organizations().size() >= 2);

    m_deploymentPanel->setVisible(corporate && EnterpriseAccountChrome::offersExport(apple, organization));
    m_exportButton->setEnabled(!busy && m_inputs.enterprise.has_value());
    m_rotateButton->setEnabled(!busy);
    m_revokeButton->setEnabled(!busy);

    if (corporate && m_inputs.makeFleetList && !m_fleetList) {
        m_fleetList = m_inputs.makeFleetList(*this);
        if (m_fleetList)
            m_devicesPanel->addWidget(m_fleetList);
    }
    if (auto* list = qobject_cast<FleetListView*>(m_fleetList))
        list->setWorking(busy);
    m_devicesPanel->setVisible(corporate && m_fleetList);

    // Anyone signed in with Apple may accept a transfer, whatever their role: the person it is
    // offered to is often not yet an owner or administrator of the organization.
    m_administratorsPanel->setVisible(organization.has_value() && (corporate || apple));
    m_administratorsPanel->subtitleLabel()->setText(
        EnterpriseAccountChrome::offersMembershipEditing(organization)
            ? QStringLiteral("Owners edit membership. A replacement accepts ownership from their own sign-in.")
            : QStringLiteral("Membership changes are limited to an owner."));
    m_administratorsBlock->update();

    m_removalPanel->setVisible(corporate && apple && m_inputs.enterprise.has_value());
    m_removalRow->setEnabled(!busy);

    if (m_exportSheet)
        m_exportSheet->update();

    const bool anything = !m_organizationPanel->isHidden() || !m_deploymentPanel->isHidden() || !m_devicesPanel->isHidden()
        || !m_administratorsPanel->isHidden() || !m_removalPanel->isHidden();
    if (parentWidget())
        setVisible(anything);
}

} // namespace orlentis
