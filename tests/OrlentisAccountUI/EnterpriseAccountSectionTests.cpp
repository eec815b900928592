#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/EnterpriseAccountSection.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccountUI/EnterpriseAdministratorsBlock.h"
#include "OrlentisAccountUI/EnterpriseExportSheet.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsRowContent.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "Platform/DefaultsDatabase.h"
#include "Support/FakeAccountService.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orlentis;
using orlentis::test::FakeAccountService;
using orlentis::test::waitUntil;
using Organization = FakeAccountService::Organization;
using Member = FakeAccountService::Member;

namespace {

const QString kSession = QStringLiteral("SESSION-ORG-1");
const QString kOwnerSubtitle = QStringLiteral("Owners edit membership. A replacement accepts ownership from their own sign-in.");
const QString kLimitedSubtitle = QStringLiteral("Membership changes are limited to an owner.");

// A folder no file can be created in, for root too (a read-only mount).
class ReadOnlyFolder {
public:
    ReadOnlyFolder()
    {
        if (::geteuid() != 0) {
            m_ready = QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        m_mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", m_dir.path()}) == 0;
        m_ready = m_mounted;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
        else
            QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool ready() const { return m_ready; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_ready = false;
};

QString managedFileToken(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("EnrollmentToken")).toString();
}

QString octalMode(const QString& path)
{
    QProcess stat;
    stat.start(QStringLiteral("stat"), {"-c", "%a", path});
    stat.waitForFinished(5000);
    return QString::fromUtf8(stat.readAllStandardOutput()).trimmed();
}

void grab(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Appearance::shared().setColorSchemeOverride(scheme);
        QApplication::setPalette(Appearance::standardPalette(scheme));
        QApplication::processEvents();
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image);
        image.save(QStringLiteral("%1/%2-%3.png")
                       .arg(folder, name, scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    Appearance::shared().setColorSchemeOverride(std::nullopt);
    QApplication::setPalette(Appearance::standardPalette(Appearance::shared().colorScheme()));
}

class EnterpriseSectionTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = DefaultsDatabase::open(orlentis::test::temporaryHome() + QStringLiteral("/org-defaults-")
                                             + QString::number(++s_serial) + QStringLiteral(".sqlite"));
        ASSERT_TRUE(opened);
        defaults = *opened;
        support.captureActiveSpace = [this]() -> std::expected<SpaceConfigurationSnapshot, StoreError> {
            ++captures;
            if (captureFails)
                return std::unexpected(*captureFails);
            SpaceConfigurationSnapshot snapshot;
            snapshot.spaceName = QStringLiteral("Front Office");
            snapshot.capturedAt = nimbra::Date::fromSecondsSince1970(1'800'000'000);
            return snapshot;
        };
        support.removeManagedData = [this]() -> std::expected<void, QString> {
            ++removals;
            if (removalFails)
                return std::unexpected(QStringLiteral("The managed configuration is in use."));
            return {};
        };
    }

    void TearDown() override
    {
        pane.reset();
        model.reset();
    }

    // A model whose stored Apple session the fake accepts (none: signed out).
    void makeModel(bool signedIn = true)
    {
        if (signedIn) {
            service.sessionToken = kSession;
            ASSERT_TRUE(store->save(StoredAccount{.accountID = service.accountID, .token = kSession,
                                                  .appleUserID = "APPLE-USER-1", .email = service.accountEmail,
                                                  .name = service.accountName}));
        }
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = service.baseURL();
        model = std::make_unique<AccountModel>(AccountModel::Services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis", .version = "1.2",
                                                                          .build = "7", .channel = {"direct"}}),
            .store = store,
            .defaults = defaults,
            .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12.0", .locale = "en_US",
                                        .name = "Desk"},
            .systemDeviceName = QStringLiteral("Desk"),
            .openURL =
                [this](const QUrl& url) {
                    QTimer::singleShot(0, [this, url] { model->handleSignInCallback(service.authorize(url)); });
                    return true;
                },
        });
    }

    EnterpriseAccountSection* showPane(bool withSupport = true)
    {
        EnterpriseAccountSection::Inputs inputs{
            .enterprise = withSupport ? std::optional(support) : std::nullopt,
            .pickFolder =
                [this](QWidget*, std::function<void(std::optional<QString>)> done) {
                    ++picks;
                    done(nextFolder);
                },
            .pickerDelay = std::chrono::milliseconds(0),
        };
        pane = std::make_unique<AccountSettingsView>(*model, std::move(inputs));
        pane->resize(760, 1400);
        pane->show();
        QCoreApplication::processEvents();
        return pane->organizationSection();
    }

    // The pane and its section have applied the model and dropped what they replaced.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (pane) {
                pane->renderNow();
                if (auto* section = pane->organizationSection())
                    section->renderNow();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    bool loaded(int organizations)
    {
        return waitUntil([&] {
            settle();
            return model->enterprise().organizations().size() == organizations
                && !service.requestsTo("enterprise/organizations").isEmpty();
        });
    }

    int requests(const QByteArray& path) const
    {
        int count = 0;
        for (const auto& request : service.server.requests())
            count += request.target.split('?').first().endsWith(path) ? 1 : 0;
        return count;
    }

    static void click(QMessageBox* box, const QString& text)
    {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << text.toStdString();
    }

    static Organization corporate(const QString& id, const QString& name, const QString& role)
    {
        return Organization{.accountID = id, .name = name, .role = role, .corporate = true, .revision = 3,
                            .members = {Member{"OWNER-1", "owner"}, Member{"ADMIN-2", "admin"}, Member{"a&b <i>c</i>", "unknown"}}};
    }

    static inline int s_serial = 0;
    FakeAccountService service;
    std::shared_ptr<DefaultsDatabase> defaults;
    std::shared_ptr<AccountStore> store = std::make_shared<InMemoryAccountStore>();
    EnterpriseAccountSupport support;
    std::optional<StoreError> captureFails;
    bool removalFails = false;
    int captures = 0;
    int removals = 0;
    int picks = 0;
    std::optional<QString> nextFolder;
    std::unique_ptr<AccountModel> model;
    std::unique_ptr<AccountSettingsView> pane;
};

} // namespace

// Right after a browser sign-in the first check-in still runs and no organization call may use the
// new session yet; the organizations appear once it ends, without the pane being opened again.
TEST_F(EnterpriseSectionTests, OrganizationsAppearRightAfterSignIn)
{
    service.organizations = {corporate("ORG-A", "Campus", "owner"), corporate("ORG-B", "Annex", "admin")};
    makeModel(false);
    showPane();
    settle();
    EXPECT_EQ(pane->organizationSection(), nullptr);

    QCoro::waitFor(model->startWebSignIn());
    ASSERT_TRUE(model->isSignedIn());
    ASSERT_TRUE(loaded(2));
    auto* section = pane->organizationSection();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->organizationPicker()->count() == 2 && section->showsCorporateFleet();
    }));
    EXPECT_TRUE(section->organizationPanel()->isVisible());
    EXPECT_EQ(section->organizationPicker()->currentText(), QStringLiteral("Campus"));
    // The organization's fleet takes the place of the person's own devices.
    EXPECT_TRUE(pane->showsCorporateFleet());
    EXPECT_FALSE(pane->devicesPanel()->isVisible());
    // Every organization call went out with the session the sign-in made.
    for (const auto& request : service.server.requests()) {
        if (request.target.contains("enterprise/")) {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + service.sessionToken.toUtf8());
        }
    }
}

TEST_F(EnterpriseSectionTests, PanelsFollowTheOrganizationsAndTheRole)
{
    struct Case {
        const char* name;
        QList<Organization> organizations;
        QString selected; // empty: none
        bool picker;
        bool deployment;
        bool membershipEditing;
    };
    const QList<Case> cases{
        {"none", {}, {}, false, false, false},
        {"one-owner", {corporate("ORG-A", "R&D <b>Lab</b>", "owner")}, "ORG-A", false, true, true},
        // The first organization the person administers is chosen, not simply the first.
        {"two-admin",
         {Organization{.accountID = "ORG-X", .name = "", .role = "unknown"}, corporate("ORG-B", "Annex & Co", "admin")},
         "ORG-B", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.organizations = c.organizations;
        makeModel();
        auto* section = showPane();
        ASSERT_NE(section, nullptr);
        ASSERT_TRUE(loaded(int(c.organizations.size())));
        ASSERT_TRUE(waitUntil([&] {
            settle();
            return model->enterprise().organizationID().value_or(QString()) == c.selected
                && (c.selected.isEmpty() || c.deployment == section->showsCorporateFleet());
        }));
        if (c.deployment) {
            ASSERT_TRUE(waitUntil([&] {
                settle();
                return !section->administrators().isEmpty();
            }));
        }
        settle();
        EXPECT_EQ(section->organizationPanel()->isVisible(), c.picker);
        EXPECT_EQ(section->deploymentPanel()->isVisible(), c.deployment);
        EXPECT_EQ(section->removalPanel()->isVisible(), c.deployment);
        EXPECT_EQ(section->administratorsPanel()->isVisible(), !c.selected.isEmpty());
        EXPECT_EQ(section->isVisible(), !c.selected.isEmpty());
        EXPECT_EQ(section->administratorsBlock()->addGroup()->isVisible(), c.membershipEditing);
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(section->administratorsPanel()->subtitleLabel()->text(),
                      c.membershipEditing ? kOwnerSubtitle : kLimitedSubtitle);
        }
        if (c.picker) {
            // An unnamed organization is listed by its identifier; names stay plain text.
            EXPECT_EQ(section->organizationPicker()->itemText(0), QStringLiteral("ORG-X"));
            EXPECT_EQ(section->organizationPicker()->itemText(1), QStringLiteral("Annex & Co"));
        }
        grab(pane.get(), QStringLiteral("organizations-%1").arg(QLatin1String(c.name)));
        pane.reset();
        model.reset();
    }
}

TEST_F(EnterpriseSectionTests, AnOwnerEditsTheMembership)
{
    service.organizations = {corporate("ORG-A", "Campus", "owner")};
    makeModel();
    auto* section = showPane();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->administrators().size() == 3;
    }));
    settle();
    auto* block = section->administratorsBlock();
    const auto titles = [&](const QString& member) {
        QStringList found;
        for (WorkspaceButton* button : block->memberButtons(member))
            found << button->title();
        return found;
    };
    EXPECT_EQ(titles("OWNER-1"), (QStringList{"Make Admin", "Remove…"}));
    EXPECT_EQ(titles("ADMIN-2"), (QStringList{"Make Owner", "Remove…", "Transfer Ownership…"}));
    EXPECT_EQ(titles("a&b <i>c</i>"), (QStringList{"Make Owner", "Remove…", "Transfer Ownership…"}));
    // A member's name is plain text, and a button title never makes a mnemonic of an "&".
    bool plainRow = false;
    for (auto* content : block->findChildren<SettingsRowContent*>())
        plainRow |= content->label()->findChildren<QLabel*>().size() > 0
            && std::ranges::all_of(content->label()->findChildren<QLabel*>(),
                                   [](QLabel* label) { return label->textFormat() == Qt::PlainText; });
    EXPECT_TRUE(plainRow);

    // Blank account ids cannot be added; a typed one is sent trimmed and cleared after.
    block->memberField()->setText(QStringLiteral("   "));
    Q_EMIT block->memberField()->textEdited(block->memberField()->text());
    EXPECT_FALSE(block->addButton()->isEnabled());
    block->memberField()->setText(QStringLiteral("  NEW-4 "));
    Q_EMIT block->memberField()->textEdited(block->memberField()->text());
    block->rolePicker()->setCurrentIndex(1);
    Q_EMIT block->rolePicker()->activated(1);
    ASSERT_TRUE(block->addButton()->isEnabled());
    block->addButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->administrators().size() == 4 && !section->isWorking();
    }));
    const auto added = FakeAccountService::bodyOf(service.requestsTo("enterprise/administrators").last());
    EXPECT_EQ(added.value("memberAccountID").toString(), QStringLiteral("NEW-4"));
    EXPECT_EQ(added.value("role").toString(), QStringLiteral("owner"));
    EXPECT_EQ(section->memberAccountID, QString());
    EXPECT_EQ(section->memberRole, EnterpriseRole::owner);

    // An unknown member becomes owner; the transfer start shows the id to hand over.
    block->memberButtons("a&b <i>c</i>").first()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return std::ranges::any_of(section->administrators(), [](const EnterpriseAdministrator& member) {
            return member.accountID == u"a&b <i>c</i>" && member.role == EnterpriseRole::owner;
        });
    }));
    block->memberButtons("ADMIN-2").last()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return block->offeredTransferLabel()->isVisible();
    }));
    EXPECT_EQ(block->offeredTransferLabel()->text(), service.transferID);
    EXPECT_TRUE(block->offeredTransferLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    grab(pane.get(), QStringLiteral("administrators-owner-transfer"));

    // While any action runs, nothing else can start (the fleet's "Try Again" only reloads the list).
    section->setWorking(true);
    settle();
    for (QPushButton* button : section->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->objectName() != u"fleetRetry") {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
    }
    EXPECT_FALSE(section->removalRow()->isEnabled());
    section->setWorking(false);
}

// The person a transfer is offered to is rarely an owner or administrator yet: the accept form is
// there for them too, and once accepted the organization opens as theirs.
TEST_F(EnterpriseSectionTests, AMemberOfAnUnknownRoleAcceptsATransfer)
{
    service.organizations = {Organization{.accountID = "ORG-A", .name = "Campus", .role = "unknown", .corporate = true,
                                          .revision = 7, .members = {Member{"OWNER-1", "owner"}}}};
    makeModel();
    auto* section = showPane();
    ASSERT_TRUE(loaded(1));
    settle();
    ASSERT_FALSE(section->showsCorporateFleet());
    ASSERT_TRUE(section->administratorsPanel()->isVisible());
    auto* block = section->administratorsBlock();
    EXPECT_FALSE(block->addGroup()->isVisible());
    EXPECT_FALSE(block->offeredTransferLabel()->isVisible());

    for (const auto& [typed, enabled] : QList<std::pair<QString, bool>>{{"  TRANSFE  ", false}, {" " + service.transferID + "\n", true}}) {
        block->transferField()->setText(typed);
        Q_EMIT block->transferField()->textEdited(typed);
        EXPECT_EQ(block->acceptButton()->isEnabled(), enabled) << typed.toStdString();
    }
    block->acceptButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->showsCorporateFleet() && !section->isWorking();
    }));
    settle();
    const auto accepted = FakeAccountService::bodyOf(service.requestsTo("enterprise/administrators/accept-owner").value(0));
    EXPECT_EQ(accepted.value("transferID").toString(), service.transferID);
    EXPECT_EQ(accepted.value("revision").toInteger(), 7);
    EXPECT_EQ(section->transferID, QString());
    EXPECT_EQ(section->selectedOrganization()->role, EnterpriseRole::owner);
    EXPECT_TRUE(section->deploymentPanel()->isVisible());
    EXPECT_TRUE(block->addGroup()->isVisible());
    EXPECT_TRUE(std::ranges::any_of(section->administrators(), [&](const EnterpriseAdministrator& member) {
        return member.accountID == service.accountID && member.role == EnterpriseRole::owner;
    }));
}

// Warning, address, folder, result; then a rotation that rewrites only the managed file.
TEST_F(EnterpriseSectionTests, ExportAndRotationWriteOwnerOnlyFilesWithTheServicesToken)
{
    service.organizations = {corporate("ORG-A", "Campus", "owner")};
    makeModel();
    auto* section = showPane();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->deploymentPanel()->isVisible();
    }));
    QTemporaryDir folder;

    // With no address remembered, a token command asks for one first; a cancelled picker sends nothing.
    section->rotateButton()->click();
    click(section->confirmation(), QStringLiteral("Rotate Token"));
    settle();
    ASSERT_TRUE(section->exportSheetShown());
    EXPECT_EQ(section->exportStep().kind, EnterpriseAccountSection::SheetStepKind::url);
    section->exportSheet()->reject();
    settle();
    EXPECT_FALSE(section->exportSheetShown());
    section->openFolderPicker();
    settle();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(requests("deployment-token/rotate"), 0);
    nextFolder = folder.path();

    section->exportButton()->click();
    settle();
    auto* sheet = section->exportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(section->exportStep().kind, EnterpriseAccountSection::SheetStepKind::warning);
    sheet->warningContinue()->click();
    settle();
    ASSERT_EQ(section->exportStep().kind, EnterpriseAccountSection::SheetStepKind::url);
    grab(sheet, QStringLiteral("export-sheet-url"));
    for (const QString& refused : QStringList{u"http://mdm.example.com/o.json"_qs, u"https://u:p@mdm.example.com/o.json"_qs,
                                  u"https://mdm.example.com/o.json#top"_qs, u"https:///o.json"_qs}) {
        sheet->urlField()->setText(refused);
        Q_EMIT sheet->urlField()->textEdited(refused);
        sheet->urlContinue()->click();
        settle();
        EXPECT_TRUE(section->exportSheetShown()) << refused.toStdString();
        EXPECT_TRUE(sheet->urlError()->isVisible()) << refused.toStdString();
    }
    EXPECT_EQ(sheet->urlError()->text(), QStringLiteral("Enter an HTTPS URL with a host and no user, password, or fragment."));
    grab(sheet, QStringLiteral("export-sheet-url-refused"));
    const QString url = QStringLiteral("https://mdm.example.com/orlentis/campus.json");
    sheet->urlField()->setText("  " + url + " ");
    Q_EMIT sheet->urlField()->textEdited(sheet->urlField()->text());
    sheet->urlContinue()->click();
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->exportStep().kind == EnterpriseAccountSection::SheetStepKind::result && section->exportSheet();
    })) << (model->notice() ? (model->notice()->title + QStringLiteral(": ") + model->notice()->text).toStdString() : std::string());
    const QString managedFile = QDir(folder.path()).filePath(EnterpriseDeploymentExport::managedFileName);
    const QString json = QDir(folder.path()).filePath(EnterpriseDeploymentExport::configurationFileName);
    EXPECT_EQ(managedFileToken(managedFile), service.deploymentToken);
    EXPECT_EQ(octalMode(managedFile), QStringLiteral("600"));
    EXPECT_EQ(octalMode(json), QStringLiteral("600"));
    EXPECT_EQ(section->exportSheet()->resultURL()->text(), url);
    EXPECT_EQ(section->exportSheet()->resultMessage()->text(), EnterpriseDeploymentExport::installMessage);
    EXPECT_EQ(captures, 1);
    grab(section->exportSheet(), QStringLiteral("export-sheet-result"));
    section->exportSheet()->doneButton()->click();
    settle();
    EXPECT_FALSE(section->exportSheetShown());

    // The address is remembered: a rotation goes straight to the folder and writes the new token.
    const QString exported = service.deploymentToken;
    section->rotateButton()->click();
    click(section->confirmation(), QStringLiteral("Rotate Token"));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return model->notice().has_value();
    }));
    EXPECT_EQ(model->notice()->title, QStringLiteral("Token Rotated"));
    EXPECT_FALSE(section->exportSheetShown());
    EXPECT_NE(service.deploymentToken, exported);
    EXPECT_EQ(managedFileToken(managedFile), service.deploymentToken);
    EXPECT_EQ(octalMode(managedFile), QStringLiteral("600"));
    EXPECT_FALSE(section->pendingToken());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
}

// Nothing irreversible is asked of the service before the files can be written: a folder that
// cannot take them, or a Space that cannot be read, costs no token.
TEST_F(EnterpriseSectionTests, AFolderThatCannotBeWrittenCostsNoToken)
{
    ReadOnlyFolder readOnly;
    if (!readOnly.ready())
        GTEST_SKIP() << "no read-only folder can be made here";
    service.organizations = {corporate("ORG-A", "Campus", "owner")};
    makeModel();
    auto* section = showPane();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->deploymentPanel()->isVisible();
    }));
    EnterpriseDeploymentExport::rememberConfigurationURL(QStringLiteral("https://mdm.example.com/o.json"),
                                                         *std::make_unique<OfflineDefaultsStore>(defaults));
    QTemporaryDir writable;

    struct Case {
        const char* name;
        EnterpriseAccountSection::FilePurpose purpose;
        bool captureFails;
        QString folder;
        QString title;
        QByteArray path;
    };
    const QList<Case> cases{
        {"rotate", EnterpriseAccountSection::FilePurpose::rotate, false, readOnly.path(), "Managed File Not Written", "deployment-token/rotate"},
        {"revoke", EnterpriseAccountSection::FilePurpose::revoke, false, readOnly.path(), "Managed File Not Written", "deployment-token/revoke"},
        {"export", EnterpriseAccountSection::FilePurpose::exportDeployment, false, readOnly.path(), "Export Stopped", "deployment-token"},
        {"capture", EnterpriseAccountSection::FilePurpose::exportDeployment, true, writable.path(), "Export Stopped", "deployment-token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setNotice(std::nullopt);
        captureFails = c.captureFails ? std::optional(StoreError{StoreError::Kind::readFailed, "cameras", "disk"}) : std::nullopt;
        section->setFilePurpose(c.purpose);
        section->setConfigurationURLText(QStringLiteral("https://mdm.example.com/o.json"));
        QCoro::waitFor(section->writeIntoFolder(c.folder));
        ASSERT_TRUE(model->notice());
        EXPECT_EQ(model->notice()->title, c.title);
        EXPECT_FALSE(model->notice()->text.startsWith(u"The token changed"));
        if (c.captureFails) {
            // In a person's words: the store's key stays in the log.
            EXPECT_EQ(model->notice()->text,
                      QStringLiteral("The configuration could not be exported: the settings file could not be read."));
        }
        EXPECT_EQ(requests(c.path), 0);
        EXPECT_FALSE(section->isWorking());
        EXPECT_TRUE(QDir(c.folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_EQ(service.deploymentToken, QString());
}

TEST_F(EnterpriseSectionTests, RemovalOfManagedDataAsksFirstAndReportsTheOutcome)
{
    service.organizations = {corporate("ORG-A", "Campus", "admin")};
    makeModel();
    auto* section = showPane();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->removalPanel()->isVisible();
    }));
    for (const bool fails : {false, true}) {
        removalFails = fails;
        model->setNotice(std::nullopt);
        section->confirmRemoval();
        click(section->confirmation(), QStringLiteral("Cancel"));
        settle();
        EXPECT_FALSE(model->notice());
        section->confirmRemoval();
        auto* confirmation = section->confirmation();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->text(), QStringLiteral("Remove managed data from this device?"));
        click(confirmation, QStringLiteral("Remove Managed Data"));
        settle();
        ASSERT_TRUE(model->notice());
        EXPECT_EQ(model->notice()->title,
                  fails ? QStringLiteral("Could Not Remove Managed Data") : QStringLiteral("Managed Data Removed"));
    }
    EXPECT_EQ(removals, 2);

    // Without the application's support there is neither export nor removal; the token commands stay.
    pane.reset();
    section = showPane(false);
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return section->deploymentPanel()->isVisible();
    }));
    EXPECT_FALSE(section->exportButton()->isEnabled());
    EXPECT_TRUE(section->rotateButton()->isEnabled());
    EXPECT_FALSE(section->removalPanel()->isVisible());
}
