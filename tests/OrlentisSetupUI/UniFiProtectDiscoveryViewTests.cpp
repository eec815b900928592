#include "OrlentisSetupUI/UniFiProtectDiscoveryView.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisSetupUI/CameraEditorDiscovery.h"
#include "OrlentisSetupUI/UniFiProtectSystemEditorView.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "UniFiProtectSetupTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kSite = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

class UniFiProtectDiscoveryViewTests : public ::testing::Test {
protected:
    void TearDown() override
    {
        delete window;
        settle();
    }

    UniFiProtectDiscoveryModel::Inputs inputs(bool embedded)
    {
        UniFiProtectDiscoveryModel::Inputs made;
        made.catalog = &catalogs.cameras;
        made.systemCatalog = &catalogs.systems;
        made.discovery = discovery.get();
        made.embedded = embedded;
        made.connections = protect.connections();
        made.onSelect = [this](const UniFiProtectCameraCandidate& candidate) { selected.append(candidate); };
        return made;
    }

    QPointer<UniFiProtectDiscoveryView> presentSheet()
    {
        window->resize(900, 700);
        window->show();
        sheet = UniFiProtectDiscoveryView::present(window, inputs(false));
        settle();
        return qobject_cast<UniFiProtectDiscoveryView*>(sheet->view());
    }

    void publish(const UniFiProtectSystemRecord& system, QList<UniFiProtectCameraCandidate> cameras, QSet<QString> awaiting = {})
    {
        UniFiProtectCameraListState state;
        state.system = system;
        state.cameras = std::move(cameras);
        state.camerasAwaitingStreams = std::move(awaiting);
        ASSERT_TRUE(protect.lastFeed());
        protect.lastFeed()->publish(state);
        settle();
    }

    SetupCatalogs catalogs;
    std::unique_ptr<UniFiProtectDiscoveryStore> discovery = loopbackDiscoveryStore();
    ScriptedProtect protect;
    QList<UniFiProtectCameraCandidate> selected;
    QWidget* window = new QWidget;
    QPointer<CameraSetupSheet> sheet;
};

// Closing the sheet while a camera is being refreshed must leave the editor alone: the answer
// that comes later is dropped, and (under ASan) nothing touches the destroyed page.
TEST_F(UniFiProtectDiscoveryViewTests, ClosingTheSheetMidChooseDropsTheAnswer)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSite, QStringLiteral("key-1")));
    const auto checking = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {});
    auto gate = std::make_shared<SetupGate>();
    protect.lookups.push_back({std::optional(protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"),
                                                              {protectChannel(0, true)})),
                               gate});
    const QPointer view = presentSheet();
    ASSERT_TRUE(view);
    publish(system, {checking}, {QStringLiteral("c1")});
    auto* row = view->findChild<CameraDiscoveryRow*>(QStringLiteral("unifi.camera.") + checking.id());
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isEnabled());
    row->click();
    settle();
    EXPECT_EQ(protect.lookupKinds.size(), 1);

    sheet->reject();
    settle();
    ASSERT_TRUE(view.isNull()) << "closing the sheet destroys the page";
    gate->open();
    settle();
    EXPECT_TRUE(selected.isEmpty());
}

// A console that refused the key loaded nothing: its error speaks alone, with no "Loaded 0
// cameras" above it; once a console lists cameras the count is true again.
TEST_F(UniFiProtectDiscoveryViewTests, ConsolesThatAllFailedShowTheirErrorsWithoutALoadedCount)
{
    const auto home = catalogs.stored(protectSystem(QStringLiteral("Home"), kSite, QStringLiteral("bad-key")));
    const QPointer view = presentSheet();
    ASSERT_TRUE(view);
    UniFiProtectCameraListState failed;
    failed.system = home;
    failed.error = QStringLiteral("Authentication failed: The console refused the API key.");
    protect.lastFeed()->publish(failed);
    settle();
    EXPECT_EQ(view->findChildren<QWidget*>(QStringLiteral("unifi.status.text")).size(), 0);
    auto* status = view->findChild<QWidget*>(QStringLiteral("unifi.status"));
    EXPECT_TRUE(!status || status->isHidden());
    auto* error = view->findChild<QWidget*>(QStringLiteral("unifi.system.error"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());

    auto second = protectSystem(QStringLiteral("Office"), QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));
    second.host = QStringLiteral("10.0.0.7");
    const auto office = catalogs.stored(second);
    ASSERT_TRUE(waitUntil([&] { return protect.listCalls.size() >= 2; }));
    protect.lastFeed()->publish(failed);
    publish(office, {protectCandidate(office, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)})});
    // The page takes the new list in on its own time.
    ASSERT_TRUE(waitUntil([&] {
        auto* loaded = view->findChild<QWidget*>(QStringLiteral("unifi.status.text"));
        return loaded && loaded->isVisible();
    }));
}

TEST_F(UniFiProtectDiscoveryViewTests, ChoosingInTheSheetSelectsAndCloses)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSite));
    const auto porch = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});
    const QPointer view = presentSheet();
    publish(system, {porch});
    auto* row = view->findChild<CameraDiscoveryRow*>(QStringLiteral("unifi.camera.") + porch.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detail(), QStringLiteral("1 RTSP-enabled quality"));
    row->click();
    settle();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], porch);
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(UniFiProtectDiscoveryViewTests, EnableAsksFirstThenEnablesOnceAndReloads)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSite, QStringLiteral("key-1")));
    const auto bare = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {});
    auto* view = new UniFiProtectDiscoveryView(inputs(true), window);
    window->resize(700, 800);
    window->show();
    settle();
    publish(system, {bare});
    auto* enable = view->findChild<QPushButton*>(QStringLiteral("unifi.enable.") + bare.id());
    ASSERT_TRUE(enable);
    enable->click();
    settle();
    auto* confirmation = view->findChild<QMessageBox*>(QStringLiteral("unifi.enableConfirmation"));
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->textFormat(), Qt::PlainText);
    EXPECT_EQ(confirmation->text(), view->model().enableConfirmationMessage());
    const qsizetype loads = protect.listCalls.size();
    QAbstractButton* confirm = nullptr;
    for (auto* button : confirmation->buttons())
        if (button->text() == QStringLiteral("Enable Stream"))
            confirm = button;
    ASSERT_TRUE(confirm);
    confirm->click();
    settle();
    EXPECT_EQ(protect.enabled, QStringList{QStringLiteral("c1")});
    ASSERT_EQ(protect.listCalls.size(), loads + 1);
    EXPECT_FALSE(protect.listCalls.last().forceRefresh);
    EXPECT_FALSE(view->findChild<QMessageBox*>(QStringLiteral("unifi.enableConfirmation")));
}

TEST_F(UniFiProtectDiscoveryViewTests, PeerTextsStayPlainAndSecretsMasked)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("<b>Site</b>"), kSite));
    auto named = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("<i>Garage</i>"), {});
    named.camera.streamIssue = QStringLiteral("<a href='x'>fix</a>");
    auto* view = new UniFiProtectDiscoveryView(inputs(true), window);
    window->show();
    settle();
    publish(system, {named});
    auto* row = view->findChild<CameraDiscoveryRow*>(QStringLiteral("unifi.camera.") + named.id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), QStringLiteral("<i>Garage</i>"));
    EXPECT_EQ(row->detail(), QStringLiteral("<a href='x'>fix</a>"));
    bool foundName = false;
    for (auto* label : view->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        foundName = foundName || label->text() == QStringLiteral("<b>Site</b>");
    }
    EXPECT_TRUE(foundName);

    auto* editor = new UniFiProtectSystemEditorView(&catalogs.systems, std::nullopt, std::nullopt, {}, window);
    editor->show();
    auto* key = editor->findChild<QLineEdit*>(QStringLiteral("unifi.systemEditor.apiKey"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::keyClicks(key, QStringLiteral("key-secret-7"));
    EXPECT_EQ(editor->model().apiKey(), QStringLiteral("key-secret-7"));
    editor->findChild<QPushButton*>(QStringLiteral("unifi.systemEditor.accountMode"))->click();
    auto* password = editor->findChild<QLineEdit*>(QStringLiteral("unifi.systemEditor.password"));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, QStringLiteral("pass-secret-7"));
    for (auto* widget : editor->findChildren<QWidget*>()) {
        for (const QString& text : {widget->accessibleName(), widget->accessibleDescription(), widget->toolTip()}) {
            EXPECT_FALSE(text.contains(QStringLiteral("secret-7"))) << widget->objectName().toStdString();
        }
    }
}

TEST_F(UniFiProtectDiscoveryViewTests, AddSystemOpensTheEditorAndSavingReloads)
{
    auto* view = new UniFiProtectDiscoveryView(inputs(true), window);
    window->show();
    settle();
    auto* add = view->findChild<QPushButton*>(QStringLiteral("unifi.empty.addSystem"));
    ASSERT_TRUE(add);
    add->click();
    settle();
    auto* editor = window->findChild<UniFiProtectSystemEditorView*>();
    ASSERT_TRUE(editor);
    // Pasted, as an address copied from a browser.
    QApplication::clipboard()->setText(QStringLiteral("https://127.0.0.1:7443/"));
    editor->findChild<QLineEdit*>(QStringLiteral("unifi.systemEditor.host"))->paste();
    QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("unifi.systemEditor.apiKey")), QStringLiteral("key-1"));
    EXPECT_EQ(editor->model().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(editor->model().port(), QStringLiteral("7443"));
    auto* save = editor->findChild<QPushButton*>(QStringLiteral("unifi.systemEditor.save"));
    ASSERT_TRUE(save->isEnabled());
    const QPointer guard(editor);
    save->click();
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    ASSERT_EQ(catalogs.systems.systems().size(), 1);
    EXPECT_EQ(catalogs.systems.systems()[0].port, 7443);
    ASSERT_TRUE(waitUntil([&] { return !protect.listCalls.isEmpty() && protect.listCalls.last().forceRefresh; }));
    EXPECT_FALSE(view->model().showingManualSystemEditor());
}

// The camera editor's Protect sheet: a pick fills the editor and closes the sheet.
TEST_F(UniFiProtectDiscoveryViewTests, TheEditorsProtectSheetFillsTheEditor)
{
    const auto system = catalogs.stored(protectSystem(QStringLiteral("Home"), kSite));
    const auto porch = protectCandidate(system, QStringLiteral("c1"), QStringLiteral("Porch"), {protectChannel(0, true)});
    CameraEditorModel::Inputs editorInputs;
    editorInputs.catalog = &catalogs.cameras;
    editorInputs.uniFiSystemCatalog = &catalogs.systems;
    editorInputs.connections = protect.connections();
    protect.lookups.push_back({std::optional(porch), nullptr});
    editorInputs.prober = [](CameraStreamProbeJob, double, std::optional<double>,
                             std::shared_ptr<CameraStreamProbe::Cancellation>) -> QCoro::Task<CameraStreamProbeResult> {
        co_return CameraStreamProbeResult{};
    };
    CameraEditorModel editor(std::move(editorInputs));
    window->resize(900, 700);
    window->show();
    // As the editor page makes it: the page comes from the editor's own catalogs and connections.
    CameraEditorDiscovery presenter(&editor, window);
    editor.setKind(CameraConnectionKind::uniFiProtect);
    editor.openUniFiProtectDiscovery();
    settle();
    const QPointer<CameraSetupSheet> shown = presenter.sheet();
    ASSERT_TRUE(shown);
    auto* view = qobject_cast<UniFiProtectDiscoveryView*>(shown->view());
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->model().isEmbedded());
    publish(system, {porch});
    auto* row = view->findChild<CameraDiscoveryRow*>(QStringLiteral("unifi.camera.") + porch.id());
    ASSERT_TRUE(row);
    row->click();
    settle();
    ASSERT_TRUE(editor.uniFiProtectReference());
    EXPECT_EQ(editor.uniFiProtectReference()->cameraID, QStringLiteral("c1"));
    EXPECT_EQ(editor.name(), QStringLiteral("Porch"));
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_FALSE(editor.endpointDiscoverySheet());
}

} // namespace
