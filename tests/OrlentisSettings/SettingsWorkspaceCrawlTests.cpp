#include "OrlentisSettings/AutoStartPickerView.h"
#include "OrlentisSettings/SettingsWorkspaceView.h"

#include "CameraCapture/CaptureFiles.h"
#include "CameraCapture/PhotoCaptureLibrary.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/AccountSettingsView.h"
#include "OrlentisAccountUI/SupportHost.h"
#include "OrlentisAccountUI/SupportSettingsView.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "Support/ControlCrawler.h"
#include "Support/FakeServiceServer.h"
#include "Support/TaskResult.h"
#include "Support/TestEnvironment.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The Settings workspace as the shell builds it: a library of cameras and a group, a capture that
// Pictures refused, the account pane signed out (its service answers nothing), the support pane,
// and the Auto Start picker as the sheet "Choose…" opens.
class SettingsWorkspaceCrawlTest : public CatalogFixture {
protected:
    void SetUp() override
    {
        for (const QString& name : {QStringLiteral("Gate"), QStringLiteral("Porch")}) {
            const CameraRecord record = rtspCamera(name, QStringLiteral("rtsp://10.0.0.5/") + name);
            ASSERT_TRUE(finished(cameras.upsert(record)));
            ids.append(record.id);
        }
        CameraGroupRecord yard;
        yard.id = QUuid::createUuid();
        yard.name = QStringLiteral("Yard");
        yard.setCameraIDs(ids);
        ASSERT_TRUE(finished(groups.upsert(yard)));
        menuBar.setCameraIDs({ids.front()});

        QFile blocker(picturesRoot());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        auto asset = files.stage(CameraSnapshot(QByteArray("jpeg"), nimbra::Date::now()), QStringLiteral("Gate"));
        ASSERT_TRUE(asset);
        EXPECT_FALSE(runToEnd(captures.save(*asset)));

        server.setFallback(FakeAnswer::json(500, "{}"));
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = server.baseURL();
        account = std::make_unique<AccountModel>(AccountModel::Services{
            .client = BackendClient(configuration, nimbra::ClientIdentity{.bundleID = "com.tessmor.Orlentis",
                                                                          .version = "1.2", .build = "7",
                                                                          .channel = {"direct"}}),
            .store = std::make_shared<InMemoryAccountStore>(),
            .defaults = db,
            .device = DeviceDescription{.id = QString(43, u'D'), .model = "Linux", .osVersion = "12",
                                        .locale = "en_US", .name = "Desk"},
            .systemDeviceName = QStringLiteral("frontdesk"),
            .networkEnabled = false,
            .openURL = [this](const QUrl& url) {
                opened.append(url);
                return true;
            },
        });
    }

    void TearDown() override
    {
        workspace.reset();
        account.reset();
        QFile::remove(picturesRoot());
        QDir(picturesRoot()).removeRecursively();
        CatalogFixture::TearDown();
    }

    static QString picturesRoot() { return temporaryHome() + QStringLiteral("/Pictures"); }

    SettingsWorkspaceView& show(int width)
    {
        SettingsPageInputs inputs;
        inputs.section = QStringLiteral("account");
        inputs.setSection = [this](const QString& section) {
            // The shell binds the section, and the page follows from the event loop.
            QMetaObject::invokeMethod(workspace.get(), [this, section] { workspace->showSection(section); },
                                      Qt::QueuedConnection);
        };
        inputs.onChooseAutoStart = [this] {
            auto* sheet = new QDialog(workspace.get());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowTitle(QStringLiteral("Auto Start"));
            auto* layout = new QVBoxLayout(sheet);
            layout->addWidget(new AutoStartPickerView(autoStart, cameras, groups, [sheet] { sheet->accept(); }, sheet));
            sheet->resize(540, 480);
            sheet->open();
        };
        AccountModel* model = account.get();
        SettingsWorkspaceView::Services services{
            .autoStart = &autoStart,
            .cameras = &cameras,
            .groups = &groups,
            .menuBar = &menuBar,
            .captures = &captures,
            .openURL = [this](const QUrl& url) { opened.append(url); },
            .accountPage = [model] { return new AccountSettingsView(*model); },
            .supportPage = [this, model] {
                SupportHost host = SupportHost::forAccountModel(model, db);
                host.submitDiagnostics = [](QString, QString, QString) -> QCoro::Task<SupportHost::Submission> {
                    co_return std::unexpected(QStringLiteral("The service is not reachable."));
                };
                return new SupportSettingsView(std::move(host));
            },
        };
        workspace = std::make_unique<SettingsWorkspaceView>(inputs, std::move(services));
        workspace->resize(width, 820);
        workspace->show();
        return *workspace;
    }

    QList<QUuid> ids;
    CameraCatalog cameras{spaceStore(), nullptr, clock};
    CameraGroupCatalog groups{spaceStore(), nullptr, clock};
    AutoStartPreferences autoStart{spaceStore()};
    MenuBarPreferences menuBar{store, spaceStore()};
    CaptureFiles files{temporaryHome() + QStringLiteral("/crawl-captures"),
                       [](const QString&) -> std::expected<std::optional<std::int64_t>, CaptureFailure> {
                           return std::nullopt;
                       }};
    PhotoCaptureLibrary captures{files, true, &PhotoCaptureLibrary::requestPictureAccess,
                                 &PhotoCaptureLibrary::importPictureAsset};
    FakeServiceServer server;
    std::unique_ptr<AccountModel> account;
    std::unique_ptr<SettingsWorkspaceView> workspace;
    QList<QUrl> opened;
};

// What closes a sheet or leaves a pushed page: used after the other controls there.
bool leavesThePage(const QWidget& control)
{
    return control.objectName() == QLatin1String("backButton") || control.objectName() == QLatin1String("auto-start-done");
}

} // namespace

// Each section's page on its own (the section list left alone), then the section list itself,
// wide (a sidebar) and narrow (a bar above the page).
TEST_F(SettingsWorkspaceCrawlTest, EverySectionsPageAndTheSectionList)
{
    for (const int width : {1100, 720}) {
        auto& view = show(width);
        for (const auto& info : SettingsWorkspaceView::sections()) {
            view.showSection(info.rawValue);
            if (view.shownSection() != info.section)
                continue; // "Our Apps" is not offered signed out
            ControlCrawler::Options options;
            options.skip = [&view](const QWidget& control) {
                return (view.sidebar() && view.sidebar()->isAncestorOf(&control))
                       || (view.sectionBar() && view.sectionBar()->isAncestorOf(&control));
            };
            options.leaves = leavesThePage;
            ControlCrawler crawler(QStringLiteral("settings %1 (%2)").arg(info.rawValue).arg(width), options);
            const auto report = crawler.crawl(view);
            EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
            if (info.section != SettingsSection::lanSync) {
                EXPECT_FALSE(report.reached.isEmpty()) << info.rawValue.toStdString();
            }
        }
        view.showSection(QStringLiteral("account"));
        ControlCrawler crawler(QStringLiteral("settings (%1)").arg(width), {.skip = nullptr, .leaves = leavesThePage});
        const auto report = crawler.crawl(view);
        EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
        workspace.reset();
    }
    EXPECT_FALSE(account->isSignedIn());
}
