// Every dialog, sheet and editor page the view crawler reaches from the three workspaces, as the
// application ships: each has the design kit's default and cancel keys; Return in a single-line
// field presses its primary button when that is on and nothing when it is off (the press is held
// back from the button, so the walk saves nothing); Escape cancels, closing it or asking its
// unsaved-changes question (answered Keep, so the walk goes on inside an editor page). An alert is
// Qt's own box: it has a default and an Escape button. A new dialog without the keys fails here.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "Support/ControlCrawler.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

struct WalkRow {
    QString what;
    QString onReturn;
    QString onEscape;
};

class DialogWalker {
public:
    explicit DialogWalker(UserPathApp& shell)
        : m_shell(shell)
    {
    }

    QList<WalkRow> rows;

    // A window a step opened: a dialog or sheet is checked (and left closed), an alert answered
    // with its Escape button, any other window (a camera's) closed.
    void opened(QWidget& window)
    {
        QPointer<QWidget> guard(&window);
        if (qobject_cast<QFileDialog*>(&window))
            return;
        if (auto* alert = qobject_cast<QMessageBox*>(&window)) {
            checkAlert(*alert);
            return;
        }
        if (qobject_cast<QDialog*>(&window)) {
            check(window, nameOf(window), false);
            if (guard && guard->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
                    dialog->reject();
            }
            return;
        }
        if (qobject_cast<QMainWindow*>(&window) || window.isWindow())
            window.close();
    }

    // After each step: an editor page that has come up in the library window is checked once.
    void stepped()
    {
        // One page a step: its Escape may take the others' keys with it.
        for (DialogKeys* keys : m_shell.window().findChildren<DialogKeys*>()) {
            QWidget* scope = keys->scope();
            if (!scope || !scope->isVisible() || scope->window() != &m_shell.window() || m_pages.contains(scope))
                continue;
            m_pages.insert(scope);
            const QString title = keys->primary() ? keys->primary()->text() : QString();
            check(*scope, QStringLiteral("%1 (%2)").arg(scope->objectName(), title), true);
            return;
        }
    }

    // Leaves an editor page open at the end of a workspace's walk, discarding its changes.
    void leavePages()
    {
        for (int round = 0; round < 4; ++round) {
            DialogKeys* open = nullptr;
            for (DialogKeys* keys : m_shell.window().findChildren<DialogKeys*>()) {
                if (keys->scope() && keys->scope()->isVisible() && keys->scope()->window() == &m_shell.window())
                    open = keys;
            }
            if (!open)
                return;
            open->cancel();
            UserPathApp::settle(200);
            if (QMessageBox* question = shownAlert())
                answerDestructively(*question);
            UserPathApp::settle(200);
        }
    }

private:
    // Said at once: a later step may end the walk.
    static void fail(const QString& text) { ADD_FAILURE() << text.toStdString(); }

    static QString nameOf(const QWidget& window)
    {
        return window.windowTitle().isEmpty() ? window.objectName() : window.windowTitle();
    }

    static QMessageBox* shownAlert()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    static void answerDestructively(QMessageBox& box)
    {
        for (QAbstractButton* button : box.buttons()) {
            if (DesignAlert::isDestructive(*button)) {
                button->click();
                return;
            }
        }
        box.reject();
    }

    // The first single-line field a person types into under `root`, in its window.
    static QLineEdit* singleLineField(QWidget& root)
    {
        for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
            if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly() || edit->window() != root.window())
                continue;
            if (qobject_cast<QComboBox*>(edit->parentWidget()) || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                continue;
            return edit;
        }
        return nullptr;
    }

    void checkAlert(QMessageBox& alert)
    {
        const QString what = QStringLiteral("alert \"%1\"").arg(alert.text());
        QPointer<QMessageBox> guard(&alert);
        if (!alert.defaultButton() || !alert.escapeButton()) {
            fail(what + QStringLiteral(": no default or no Escape button"));
            alert.reject();
            return;
        }
        const QString defaultText = alert.defaultButton()->text();
        const QString escapeText = alert.escapeButton()->text();
        activate(&alert);
        if (m_discarding) {
            // Asked by Cancel or Back, which the walk uses to go back to where it came from.
            rows.append({what, QStringLiteral("default ") + defaultText, QStringLiteral("(answered Discard)")});
            answerDestructively(alert);
            return;
        }
        QTest::keyClick(&alert, Qt::Key_Escape);
        const bool closed = waitUntil([&] { return !guard || !guard->isVisible(); }, 5000);
        if (!closed) {
            fail(what + QStringLiteral(": Escape left it open"));
            if (guard)
                guard->reject();
        }
        rows.append({what, QStringLiteral("default ") + defaultText, closed ? QStringLiteral("answers ") + escapeText : QStringLiteral("nothing")});
    }

    void check(QWidget& root, const QString& what, bool isPage)
    {
        QPointer<QWidget> guard(&root);
        QLineEdit* field = singleLineField(root);
        DialogKeys* keys = field ? DialogKeys::governing(*field) : DialogKeys::of(root);
        if (!keys && !field)
            keys = root.findChild<DialogKeys*>();
        if (!keys || !(keys->scope() == &root || root.isAncestorOf(keys->scope()))) {
            fail(what + QStringLiteral(": no default and cancel keys of the design kit"));
            rows.append({what, QStringLiteral("(no keys)"), QStringLiteral("(no keys)")});
            return;
        }
        WalkRow row{what, QStringLiteral("(no single-line field)"), QString()};
        QPointer<QLineEdit> heldField(field);
        activate(root.window());
        if (field) {
            QPointer<QAbstractButton> primary = keys->primary();
            const bool on = primary && primary->isEnabled() && primary->isVisible();
            QSignalSpy pressed(keys, &DialogKeys::primaryPressed);
            {
                // The press reaches the button's own code as a blocked signal: nothing is saved.
                const QSignalBlocker held(primary.data());
                field->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(field, Qt::Key_Return);
            }
            UserPathApp::settle();
            const QString label = primary ? primary->text() : QStringLiteral("(none)");
            if (on && pressed.count() != 1)
                fail(what + QStringLiteral(": Return did not press ") + label);
            if (!on && pressed.count() != 0)
                fail(what + QStringLiteral(": Return pressed ") + label + QStringLiteral(" while it was off"));
            if (!guard || !guard->isVisible()) {
                fail(what + QStringLiteral(": Return closed it"));
                rows.append(row);
                return;
            }
            row.onReturn = on ? QStringLiteral("presses ") + label : label + QStringLiteral(" is off: nothing");
            // A change, so that a page that asks before it drops changes asks.
            if (isPage)
                QTest::keyClicks(field, QStringLiteral("k"));
        }
        if (!heldField && field) {
            rows.append(row);
            return;
        }
        QWidget* target = field ? static_cast<QWidget*>(field) : (root.focusWidget() ? root.focusWidget() : &root);
        QTest::keyClick(target, Qt::Key_Escape);
        QMessageBox* question = nullptr;
        const bool answered = waitUntil([&] {
            question = shownAlert();
            return question || !guard || !guard->isVisible();
        }, 5000);
        if (!answered) {
            fail(what + QStringLiteral(": Escape did nothing"));
            row.onEscape = QStringLiteral("nothing");
        } else if (question) {
            row.onEscape = QStringLiteral("asks \"%1\"").arg(question->text());
            // Keep editing: the walk goes on inside the page.
            if (QAbstractButton* keep = question->escapeButton())
                keep->click();
            else
                question->reject();
            UserPathApp::settle(200);
            if (heldField && heldField->text().endsWith(u'k'))
                heldField->backspace();
        } else {
            row.onEscape = QStringLiteral("closes");
        }
        rows.append(row);
    }

public:
    // While set, a question about unsaved changes is answered Discard (the walk is leaving).
    bool m_discarding = false;

private:
    UserPathApp& m_shell;
    QSet<QWidget*> m_pages;
};

// The controls that take the walk back from a page: used after the page's other controls.
bool leavesThePage(const QWidget& control)
{
    const QString name = control.objectName();
    return name == QLatin1String("backButton") || name.endsWith(QLatin1String(".cancel"))
           || name.endsWith(QLatin1String(".barCancel")) || name == QLatin1String("automation.eventType.back");
}

// The workspace's navigation stays where the walk put it.
bool navigates(const QWidget& control)
{
    const QString type = QString::fromLatin1(control.metaObject()->className());
    return type.contains(QLatin1String("SidebarRow")) || type.contains(QLatin1String("SectionBar"))
           || control.objectName().startsWith(QLatin1String("workspace-"))
           || control.objectName() == QLatin1String("sectionBarButton");
}

// Controls that leave the profile or the machine (a browser for signing in, the desktop's file
// manager) are not walked.
bool leavesTheApp(const QWidget& control)
{
    const QString name = control.accessibleName() + u' ' + control.objectName()
                         + (qobject_cast<const QAbstractButton*>(&control) ? qobject_cast<const QAbstractButton*>(&control)->text()
                                                                          : QString());
    for (const char* word : {"Sign in", "Sign In", "sign-in", "signIn", "Show in", "Open Folder", "Reveal", "Website", "Privacy"}) {
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TEST(DialogWalk, EveryDialogSheetAndEditorPageTakesReturnAndEscape)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    CameraGroupRecord front = CameraGroupRecord::make(QUuid::createUuid(), QStringLiteral("Front"),
                                                      CameraGroupLayoutMode::automatic, 1, {}, {}, {});
    front.entries = {CameraGroupEntry::make(QUuid::createUuid(), porch.id, 1, false)};
    ASSERT_TRUE(finished(app.groupCatalog().upsert(front)));
    ASSERT_TRUE(app.folderCatalog().create(QStringLiteral("Outside"), LibraryItemKind::cameras, std::nullopt));
    ASSERT_TRUE(finished(app.uniFiSystemCatalog().upsert(UniFiProtectSystemRecord::make(
        QUuid::createUuid(), QStringLiteral("Console"), QStringLiteral("127.0.0.1"), 9, QStringLiteral("admin"),
        QStringLiteral("secret"), QStringLiteral("key-1"), std::nullopt, {}, {}))));
    ASSERT_TRUE(finished(app.rhombusCatalog().upsert(RhombusOrganizationRecord::make(
        QUuid::createUuid(), QStringLiteral("Office"), QStringLiteral("rhombus-key"), RhombusRegion::unitedStates, std::nullopt, {}, {}))));
    CameraAutomationCatalog& automation = app.automationCatalog();
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("porch-motion");
    motion.title = QStringLiteral("Motion");
    automation.learn(porch.id, motion);
    const CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    ASSERT_TRUE(automation.upsertAction(chime));
    ASSERT_TRUE(automation.upsertRule(CameraEventRule(QUuid::createUuid(), porch.id, motion.id, QStringLiteral("Porch motion"))));
    shell.window().activateWindow();
    UserPathApp::settle(300);

    DialogWalker walk(shell);
    const auto automations = [&](const std::function<void(CameraAutomationView&)>& go) {
        return [&shell, go] {
            ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
            auto* view = qobject_cast<CameraAutomationView*>(shell.window().currentPage());
            ASSERT_TRUE(view);
            go(*view);
        };
    };
    const auto settings = [&](const QString& section) {
        return [&shell, section] {
            ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
            ASSERT_TRUE(shell.click(shell.button(section, shell.window().currentPage())));
        };
    };
    const CameraEventRule storedRule = automation.rules().first();
    // The Add a camera page of one kind, its discovery open: the sheets of that kind's systems.
    const auto addCamera = [&](const QString& kind) {
        return [&shell, kind] {
            ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
            ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));
            ASSERT_TRUE(shell.click(kind));
            UserPathApp::settle(300);
            openDiscovery();
        };
    };
    const auto keepsKind = [](const QWidget& control) {
        return control.objectName().startsWith(QLatin1String("connectionKind."));
    };
    const struct Place {
        QString what;
        std::function<void()> go;
        // Controls of the place left alone besides the ones every place leaves.
        std::function<bool(const QWidget&)> skip = nullptr;
    } places[] = {
        {QStringLiteral("Cameras"), [&] { ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras)); }},
        // The cards' menus, which the pages the library's Add buttons open would take the walk from.
        {QStringLiteral("Cameras › cards"), [&] { ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras)); },
         [](const QWidget& control) {
             return control.objectName() == QLatin1String("addItem") || control.objectName() == QLatin1String("addFolder");
         }},
        {QStringLiteral("Cameras › Add a camera › ONVIF"), addCamera(QStringLiteral("connectionKind.onvif")), keepsKind},
        {QStringLiteral("Cameras › Add a camera › RTSP"), addCamera(QStringLiteral("connectionKind.rtsp")), keepsKind},
        {QStringLiteral("Cameras › Add a camera › UniFi Protect"), addCamera(QStringLiteral("connectionKind.uniFiProtect")), keepsKind},
        {QStringLiteral("Cameras › Add a camera › Rhombus"), addCamera(QStringLiteral("connectionKind.rhombus")), keepsKind},
        {QStringLiteral("Automations › Overview"), automations([](CameraAutomationView& view) { view.model().select(WorkspaceSection::overview); })},
        {QStringLiteral("Automations › Actions"), automations([](CameraAutomationView& view) { view.model().select(WorkspaceSection::actions); })},
        {QStringLiteral("Automations › Camera Events"), automations([](CameraAutomationView& view) { view.model().select(WorkspaceSection::cameras); })},
        {QStringLiteral("Automations › Activity"), automations([](CameraAutomationView& view) { view.model().select(WorkspaceSection::activity); })},
        {QStringLiteral("Automations › Motion of Porch"), automations([&](CameraAutomationView& view) {
             view.model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id}));
         })},
        {QStringLiteral("Automations › Porch motion"), automations([&](CameraAutomationView& view) {
             view.model().navigate(AutomationDestination(storedRule));
         })},
        {QStringLiteral("Settings › Account"), settings(QStringLiteral("Account"))},
        {QStringLiteral("Settings › Playback"), settings(QStringLiteral("Playback"))},
        {QStringLiteral("Settings › Menu Bar"), settings(QStringLiteral("Menu Bar"))},
        {QStringLiteral("Settings › Captures"), settings(QStringLiteral("Captures"))},
        {QStringLiteral("Settings › LAN Sync"), settings(QStringLiteral("LAN Sync"))},
        {QStringLiteral("Settings › Support"), settings(QStringLiteral("Support"))},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.what.toStdString());
        walk.m_discarding = true;
        walk.leavePages();
        walk.m_discarding = false;
        ASSERT_NO_FATAL_FAILURE(place.go());
        UserPathApp::settle(300);
        ControlCrawler::Options options;
        options.skip = [&place](const QWidget& control) {
            return leavesTheApp(control) || navigates(control) || (place.skip && place.skip(control));
        };
        options.leaves = leavesThePage;
        options.opened = [&](QWidget& window) { walk.opened(window); };
        options.stepped = [&] { walk.stepped(); };
        options.maxSteps = 400;
        ControlCrawler crawler(place.what, options);
        QWidget* root = shell.window().centralWidget();
        ASSERT_TRUE(root);
        walk.stepped();
        crawler.crawl(*root);
    }
    walk.m_discarding = true;
    walk.leavePages();

    QStringList reached;
    QStringList table;
    for (const WalkRow& row : std::as_const(walk.rows)) {
        table.append(QStringLiteral("%1 | %2 | %3").arg(row.what, row.onReturn, row.onEscape));
        qInfo().noquote() << "walk:" << table.last();
        reached.append(row.what);
    }
    // The table of what each dialog did, to read beside the screenshots.
    if (const QString folder = qEnvironmentVariable("ORLENTIS_SCREENSHOT_DIR"); !folder.isEmpty()) {
        QFile file(folder + QStringLiteral("/dialog-walk.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(table.join(u'\n').toUtf8() + '\n');
    }
    // The walk reaches the dialogs and pages a person opens from the workspaces.
    for (const char* expected : {"Add Group", "Edit Group", "New Folder", "Rename Folder", "Move 1 Item", "Move Folder",
                                 "Auto Start", "camera-editor-page (Add Camera)", "camera-editor-page (Save)",
                                 "automation.actionEditor (Save action)", "camera-event-rule-editor (Save automation)"}) {
        EXPECT_TRUE(reached.contains(QString::fromLatin1(expected))) << "the walk never reached " << expected << "; reached: "
                                                                     << reached.join(u", ").toStdString();
    }
}
