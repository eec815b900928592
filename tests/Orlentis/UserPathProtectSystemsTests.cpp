// As a person would: a UniFi Protect console added twice from the setup page, first with an API
// key, then with a local account. The second is not stored over the first: the editor says which
// system already connects to that console and how to change it.

#include "UserPathSupport.h"

#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"

#include "CameraProtect/FakeProtectConsole.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr int kSystemEditorDeadline = 20000;

// Fills the open editor: name, the console's address and one way of signing in.
void fillSystemEditor(const QString& name, int port, bool apiKey)
{
    ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.name"), name));
    ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.host"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.port"), QString::number(port)));
    if (apiKey) {
        ASSERT_TRUE(UserPathApp::click(QStringLiteral("unifi.systemEditor.apiKeyMode")));
        ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.apiKey"), QStringLiteral("key-1")));
    } else {
        ASSERT_TRUE(UserPathApp::click(QStringLiteral("unifi.systemEditor.accountMode")));
        ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.username"), QStringLiteral("admin")));
        ASSERT_TRUE(UserPathApp::type(QStringLiteral("unifi.systemEditor.password"), QStringLiteral("secret")));
    }
}

} // namespace

TEST(UserPath, AddingAStoredProtectConsoleAgainSaysWhichSystemToEditAndKeepsIt)
{
    if (!userPathProcess())
        return;
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    UniFiProtectCertificatePins::shared()->pin(QStringLiteral("127.0.0.1"), console.port(), console.certificate->certificate);

    UserPathApp app;
    UniFiProtectSystemCatalog& systems = app.app().uniFiSystemCatalog();

    // Add Camera › UniFi Protect › the console's page › Add System, with the console's API key.
    ASSERT_TRUE(app.add(UserPathApp::AddItem::camera));
    ASSERT_TRUE(app.click(QStringLiteral("connectionKind.uniFiProtect")));
    ASSERT_TRUE(openDiscovery());
    ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.empty.addSystem"), QStringLiteral("unifi.addSystem")));
    ASSERT_NO_FATAL_FAILURE(fillSystemEditor(QStringLiteral("Key Console"), console.port(), true));
    ASSERT_TRUE(app.click(QStringLiteral("unifi.systemEditor.save")));
    ASSERT_TRUE(waitUntil([&] { return systems.systems().size() == 1 && !UserPathApp::find(QStringLiteral("unifi.systemEditor")); },
                          kSystemEditorDeadline));
    const UniFiProtectSystemRecord first = systems.systems().first();
    EXPECT_EQ(first.name, QStringLiteral("Key Console"));

    // Add Another System…, the same address, a local account.
    ASSERT_TRUE(openProtectSystemEditor(QStringLiteral("unifi.addAnotherSystem")));
    ASSERT_NO_FATAL_FAILURE(fillSystemEditor(QStringLiteral("Account Console"), console.port(), false));
    ASSERT_TRUE(app.click(QStringLiteral("unifi.systemEditor.save")));

    const QString sentence = QStringLiteral("\u201CKey Console\u201D already connects to this console. Cancel, then choose Edit "
                                            "beside \u201CKey Console\u201D to change its name or how it signs in.");
    CameraSetupLabel* error = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        error = qobject_cast<CameraSetupLabel*>(UserPathApp::find(QStringLiteral("unifi.systemEditor.error")));
        return error && error->text() == sentence;
    }, kSystemEditorDeadline)) << (error ? error->text().toStdString() : std::string("no error shown"));
    // Where the person looks after pressing Save: in view, not below the sheet's fold.
    EXPECT_TRUE(waitUntil([&] { return error && !error->visibleRegion().isEmpty(); }, kSystemEditorDeadline))
        << "the sentence is out of view";
    if (const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR"); !folder.isEmpty() && error) {
        UserPathApp::settle(300);
        error->window()->grab().save(folder + QStringLiteral("/protect-console-added-twice.png"));
    }
    // The sheet stays open, and the stored system is the first one, key and all.
    EXPECT_TRUE(UserPathApp::find(QStringLiteral("unifi.systemEditor")));
    ASSERT_EQ(systems.systems().size(), 1);
    EXPECT_EQ(systems.systems().first(), first);
    EXPECT_EQ(systems.systems().first().apiKey, QStringLiteral("key-1"));

    // The person edits the stored system instead: its Edit button opens it with its own values.
    ASSERT_TRUE(app.click(QStringLiteral("setup.cancel"), UserPathApp::find(QStringLiteral("unifi.systemEditor"))));
    ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("unifi.systemEditor")); }, kSystemEditorDeadline));
    ASSERT_TRUE(app.click(app.button(QStringLiteral("Edit Key Console"))));
    auto* name = UserPathApp::waitFor<QLineEdit>(QStringLiteral("unifi.systemEditor.name"), kSystemEditorDeadline);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Key Console"));
    ASSERT_NO_FATAL_FAILURE(fillSystemEditor(QStringLiteral("Account Console"), console.port(), false));
    ASSERT_TRUE(app.click(QStringLiteral("unifi.systemEditor.save")));
    ASSERT_TRUE(waitUntil([&] {
        return systems.systems().size() == 1 && systems.systems().first().name == QStringLiteral("Account Console");
    }, kSystemEditorDeadline));
    EXPECT_EQ(systems.systems().first().id, first.id);
    EXPECT_FALSE(systems.systems().first().usesAPIKey());
}

// A camera of a stored console chosen from the keyboard, with Space or Return on its row: the
// camera is chosen and the focus stays in the editor page, never on the toolbar's workspace
// picker, where the page's Return and Escape are not seen.
TEST(UserPath, AProtectCameraChosenFromTheKeyboardKeepsTheFocusInTheEditor)
{
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "window activation needs a display; the run under a display checks this";
    if (!userPathProcess())
        return;
    FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    UniFiProtectCertificatePins::shared()->pin(QStringLiteral("127.0.0.1"), console.port(), console.certificate->certificate);
    UserPathApp app;
    const auto system = UniFiProtectSystemRecord::make(QUuid::createUuid(), QStringLiteral("Console"), QStringLiteral("127.0.0.1"),
                                                       console.port(), QStringLiteral("admin"), QStringLiteral("secret"),
                                                       QStringLiteral("key-1"), std::nullopt, {}, {});
    ASSERT_TRUE(finished(app.app().uniFiSystemCatalog().upsert(system)));
    activate(&app.window());

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Space ? "Space" : "Return");
        ASSERT_TRUE(app.add(UserPathApp::AddItem::camera));
        ASSERT_TRUE(app.click(QStringLiteral("connectionKind.uniFiProtect")));
        ASSERT_TRUE(openDiscovery());
        QAbstractButton* row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            row = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("unifi.camera.") + system.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":cam1")));
            if (!row)
                for (auto* candidate : app.window().findChildren<QAbstractButton*>())
                    if (candidate->objectName().startsWith(u"unifi.camera.") && candidate->isVisible() && candidate->isEnabled())
                        row = candidate;
            return row && row->isVisible() && row->isEnabled();
        }, kSystemEditorDeadline)) << "no camera of the console to choose";
        activate(row->window());
        row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return row->hasFocus(); }));
        QTest::keyClick(row, key);
        EXPECT_TRUE(waitUntil([&] {
            auto* endpoint = qobject_cast<ElidedLabel*>(UserPathApp::find(QStringLiteral("camera.endpointText")));
            return endpoint && endpoint->text() == QStringLiteral("Porch");
        }, kSystemEditorDeadline)) << "the key chose no camera";
        UserPathApp::settle(500);
        QWidget* page = UserPathApp::find(QStringLiteral("camera-editor-page"));
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(page && focused && page->isAncestorOf(focused))
            << "focus on " << focusedControlName().toStdString();
        EXPECT_FALSE(focusedControlName().startsWith(u"workspace-")) << "the focus fell to the toolbar";
        // Escape is the page's again: it asks about the camera chosen.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = app.window().alert()) != nullptr && question->isVisible(); }, kSystemEditorDeadline))
            << "Escape did not reach the page";
        ASSERT_TRUE(answer(question, QStringLiteral("Discard Changes")));
        ASSERT_TRUE(waitUntil([] { return !UserPathApp::find(QStringLiteral("camera-editor-page")); }, kSystemEditorDeadline));
        UserPathApp::settle(300);
    }
}
