// Every dialog, sheet and editor page the view crawler reaches from the three workspaces, as the
// application ships, found by what it shows (a Cancel, or a page header's Back where the header
// holds no Cancel, and the primary button beside it), not by the keys it installed: each has the design kit's default and cancel keys, with the primary it
// shows; Return in a single-line field (or, without one, on a list or the view) presses that
// primary when it is on and nothing when it is off (the press is held back from the button, so
// the walk saves nothing); Escape cancels, closing it or asking its unsaved-changes question
// (answered Keep, so the walk goes on inside an editor page), or presses the page's Back (held
// back, so the walk stays on the page). Dialogs are walked in turn, so the
// sheets a sheet opens are reached; a camera window's panel is put away by Escape from each of its
// controls. An alert is Qt's own box: it has a default and an Escape button. A page without the
// keys, or whose Return presses another button than it shows as primary, fails here.

#include "UserPathSupport.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "NimbraUI/QRCodeSheet.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccounts/AccountStore.h"
#include "OrlentisAccounts/BackendConfiguration.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisAutomationUI/CameraAutomationView.h"
#include "Support/ControlCrawler.h"
#include "Support/FakeAccountService.h"
#include "Support/FakeOnvifDevice.h"
#include "Support/TestCamera.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

struct WalkRow {
    QString what;
    QString onReturn;
    QString onEscape;
};

// The label a button shows.
QString shownLabel(const QAbstractButton& button)
{
    if (const auto* workspace = qobject_cast<const WorkspaceButton*>(&button))
        return workspace->title();
    QString text = button.text();
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QDialogButtonBox::ButtonRole boxRole(const QAbstractButton& button)
{
    const auto* box = qobject_cast<const QDialogButtonBox*>(button.parentWidget());
    return box ? box->buttonRole(const_cast<QAbstractButton*>(&button)) : QDialogButtonBox::InvalidRole;
}

// What a person takes for the primary button: the filled one, or the accepting one of a dialog's
// buttons. Not whether it is Qt's default: that is what the keys make it.
bool looksPrimary(const QAbstractButton& button)
{
    if (const auto* workspace = qobject_cast<const WorkspaceButton*>(&button); workspace && workspace->role() == WorkspaceButtonRole::prominent)
        return true;
    const auto role = boxRole(button);
    return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole;
}

bool looksCancel(const QAbstractButton& button)
{
    return shownLabel(button) == u"Cancel" || boxRole(button) == QDialogButtonBox::RejectRole;
}

// The page header a Back button leads out of; none for any other button.
const WorkspacePageHeader* headerOfBack(const QAbstractButton& button)
{
    const auto* header = qobject_cast<const WorkspacePageHeader*>(button.parentWidget());
    return header && header->backButton() == &button ? header : nullptr;
}

// How far apart two widgets stand in the tree: the steps from each up to their nearest common
// ancestor.
int distance(const QWidget* a, const QWidget* b)
{
    int up = 0;
    for (const QWidget* at = a; at; at = at->parentWidget(), ++up) {
        if (at == b || at->isAncestorOf(b)) {
            int down = 0;
            for (const QWidget* from = b; from && from != at; from = from->parentWidget())
                ++down;
            return up + down;
        }
    }
    return std::numeric_limits<int>::max();
}

// A dialog, sheet or page as it shows: a Cancel and the primary button beside it (the nearest in
// the tree; none in a sheet that only picks), or a page whose way out is its header's Back, with
// the primary among the header's actions (none on a page that only shows).
struct Form {
    QPointer<QAbstractButton> cancel;
    QPointer<QAbstractButton> primary;
    bool back = false;
};

QList<Form> formsIn(QWidget& root)
{
    QList<QAbstractButton*> cancels;
    QList<QAbstractButton*> backs;
    QList<QAbstractButton*> primaries;
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->window() != root.window())
            continue;
        if (looksCancel(*button))
            cancels.append(button);
        else if (headerOfBack(*button))
            backs.append(button);
        else if (looksPrimary(*button))
            primaries.append(button);
    }
    QList<Form> forms;
    for (QAbstractButton* cancel : std::as_const(cancels)) {
        QAbstractButton* nearest = nullptr;
        for (QAbstractButton* primary : std::as_const(primaries)) {
            if (!nearest || distance(cancel, primary) < distance(cancel, nearest))
                nearest = primary;
        }
        forms.append(Form{cancel, nearest});
    }
    for (QAbstractButton* back : std::as_const(backs)) {
        const WorkspacePageHeader* header = headerOfBack(*back);
        // A page with a Cancel (an editor) is its form already: its Back is a second way out.
        const bool hasCancel = std::any_of(cancels.cbegin(), cancels.cend(), [&](QAbstractButton* cancel) {
            const DialogKeys* keys = DialogKeys::governing(*cancel);
            return header->isAncestorOf(cancel) || (keys && keys == DialogKeys::governing(*back));
        });
        if (hasCancel)
            continue;
        QAbstractButton* primary = nullptr;
        for (QAbstractButton* candidate : std::as_const(primaries)) {
            if (header->actions() && header->actions()->isAncestorOf(candidate)) {
                primary = candidate;
                break;
            }
        }
        forms.append(Form{back, primary, true});
    }
    return forms;
}

class DialogWalker {
public:
    explicit DialogWalker(UserPathApp& shell)
        : m_shell(shell)
    {
    }

    QList<WalkRow> rows;
    // While set, a question about unsaved changes is answered Discard (the walk is leaving).
    bool m_discarding = false;

    // A window a step opened (or one open as a place begins). An alert is answered with its Escape
    // button; a dialog or sheet gets its Return checked and is left open for the crawl, its
    // Escape checked once the crawl has seen it (done); a camera window gets its panel checked and
    // is closed.
    void opened(QWidget& window)
    {
        if (qobject_cast<QFileDialog*>(&window))
            return;
        if (auto* alert = qobject_cast<QMessageBox*>(&window)) {
            checkAlert(*alert);
            return;
        }
        if (qobject_cast<QDialog*>(&window)) {
            checkReturn(window, nameOf(window));
            return;
        }
        if (auto* main = qobject_cast<QMainWindow*>(&window); main && main != &m_shell.window())
            checkPanel(*main);
        if (window.isWindow() && &window != &m_shell.window())
            window.close();
    }

    // The crawl has seen the view whole: a dialog's Escape.
    void done(QWidget& view)
    {
        if (!view.isWindow() || !qobject_cast<QDialog*>(&view) || qobject_cast<QMessageBox*>(&view))
            return;
        checkEscape(view, nameOf(view), false);
    }

    // After each step: a form that has come up in the library window is checked once.
    void stepped()
    {
        QWidget* page = m_shell.window().centralWidget();
        if (!page)
            return;
        for (const Form& form : formsIn(*page)) {
            if (!form.cancel || m_examined.contains(form.cancel.data()))
                continue;
            m_examined.insert(form.cancel.data());
            // A page made later may get a freed button's address: it is a new form.
            QObject::connect(form.cancel.data(), &QObject::destroyed, &m_forgetting,
                             [this](QObject* gone) { m_examined.remove(gone); });
            // One form a step: its Escape may take the others with it.
            if (QWidget* scope = checkReturn(*form.cancel, QString(), &form)) {
                checkEscape(*scope, m_lastName, true);
                return;
            }
        }
    }

    // The checks of one form, for a planted page: Return, then Escape.
    void examine(QWidget& root)
    {
        for (const Form& form : formsIn(root)) {
            if (QWidget* scope = checkReturn(*form.cancel, QString(), &form))
                checkEscape(*scope, m_lastName, true);
        }
    }

    // The checks of one alert, for a planted question.
    void examineAlert(QMessageBox& alert) { checkAlert(alert); }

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

    // A question's Return keeps what the person has: its default is never the answer that throws
    // something away ("Discard", "Remove").
    static void checkDefaultKeeps(QMessageBox& box, const QString& what)
    {
        if (QAbstractButton* answer = box.defaultButton(); answer && DesignAlert::isDestructive(*answer))
            fail(what + QStringLiteral(": Return answers ") + answer->text());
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

    // Where Return goes in a view without a single-line field: a control that is no push button
    // (a list, a check box), else the view itself.
    static QWidget* returnTarget(QWidget& scope)
    {
        for (QWidget* widget : scope.findChildren<QWidget*>()) {
            if (!widget->isVisible() || !widget->isEnabled() || widget->window() != scope.window()
                || !(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget)
                || qobject_cast<QScrollArea*>(widget) || qobject_cast<QComboBox*>(widget))
                continue;
            return widget;
        }
        return &scope;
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
        checkDefaultKeeps(alert, what);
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

    // Return in the form that `from` (a dialog, or a page's Cancel) shows: its keys must be there,
    // with the primary it shows; Return in a single-line field (else on a list or the view) presses
    // that primary when it is on and nothing when it is off. The press is held back from the
    // button, so the walk saves nothing. Gives the scope the keys answer for, none when it failed.
    QWidget* checkReturn(QWidget& from, QString what, const Form* shown = nullptr)
    {
        std::optional<Form> inDialog;
        if (!shown) {
            const QList<Form> forms = formsIn(from);
            if (!forms.isEmpty())
                inDialog = forms.first();
            shown = inDialog ? &*inDialog : nullptr;
        }
        QAbstractButton* cancel = shown ? shown->cancel.data() : nullptr;
        QAbstractButton* primary = shown ? shown->primary.data() : nullptr;
        DialogKeys* keys = cancel ? DialogKeys::governing(*cancel) : DialogKeys::of(from);
        if (!keys && from.isWindow()) {
            // A sheet that only picks shows no Cancel (a Done, the rows): the keys of the view it holds.
            keys = DialogKeys::of(from);
            if (!keys)
                keys = from.findChild<DialogKeys*>();
            if (!primary) {
                for (QAbstractButton* button : from.findChildren<QAbstractButton*>()) {
                    if (button->isVisible() && button->window() == &from && looksPrimary(*button)) {
                        primary = button;
                        break;
                    }
                }
            }
        }
        if (what.isEmpty()) {
            QWidget* scope = keys ? keys->scope() : (cancel ? cancel->parentWidget() : &from);
            what = QStringLiteral("%1 (%2)").arg(scope->objectName(), primary ? shownLabel(*primary) : QStringLiteral("no primary"));
        }
        m_lastName = what;
        m_lastBack = shown && shown->back ? shown->cancel : nullptr;
        if (!keys || (primary && !(keys->scope() == primary || keys->scope()->isAncestorOf(primary)))) {
            fail(what + QStringLiteral(": no default and cancel keys of the design kit"));
            rows.append({what, QStringLiteral("(no keys)"), QStringLiteral("(no keys)")});
            return nullptr;
        }
        QWidget* scope = keys->scope();
        // The primary the keys press is the one the form shows (a second bar of the same action
        // under a long page counts as it).
        QPointer<QAbstractButton> pressed = keys->primary();
        if (primary && (!pressed || (pressed != primary && shownLabel(*pressed) != shownLabel(*primary)))) {
            fail(what + QStringLiteral(": Return presses %1 where the form shows %2 as its primary")
                            .arg(pressed ? shownLabel(*pressed) : QStringLiteral("nothing"), shownLabel(*primary)));
            rows.append({what, QStringLiteral("(wrong primary)"), QString()});
            return nullptr;
        }
        QPointer<QWidget> guard(scope);
        QLineEdit* field = singleLineField(*scope);
        activate(scope->window());
        const bool on = pressed && pressed->isEnabled() && pressed->isVisible();
        QSignalSpy presses(keys, &DialogKeys::primaryPressed);
        {
            const QSignalBlocker held(pressed.data());
            QWidget* target = field ? static_cast<QWidget*>(field) : returnTarget(*scope);
            target->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(target, Qt::Key_Return);
        }
        UserPathApp::settle();
        const QString label = pressed ? shownLabel(*pressed) : QStringLiteral("(none)");
        if (on && presses.count() != 1)
            fail(what + QStringLiteral(": Return did not press ") + label);
        if (!on && presses.count() != 0)
            fail(what + QStringLiteral(": Return pressed ") + label + QStringLiteral(" while it was off"));
        if (!guard || !guard->isVisible()) {
            fail(what + QStringLiteral(": Return closed it"));
            rows.append({what, QString(), QString()});
            return nullptr;
        }
        const QString where = field ? QString() : QStringLiteral(" (no single-line field)");
        m_pendingReturn = (on ? QStringLiteral("presses ") + label : label + QStringLiteral(" is off: nothing")) + where;
        if (!pressed)
            m_pendingReturn = QStringLiteral("(no primary)") + where;
        // A change, so that a page that asks before it drops changes asks.
        m_changed = nullptr;
        if (field && !from.isWindow()) {
            QTest::keyClicks(field, QStringLiteral("k"));
            m_changed = field;
        }
        if (from.isWindow())
            m_pendingDialogs.insert(&from, m_pendingReturn);
        return scope;
    }

    // Escape from the form's field (or its focus) closes it or asks its unsaved-changes question
    // (answered Keep, so the walk goes on inside a page).
    void checkEscape(QWidget& scope, const QString& what, bool isPage)
    {
        QPointer<QWidget> guard(&scope);
        WalkRow row{what, isPage ? m_pendingReturn : m_pendingDialogs.take(&scope), QString()};
        if (row.onReturn.isEmpty())
            row.onReturn = QStringLiteral("(not checked)");
        activate(scope.window());
        QLineEdit* field = isPage ? m_changed.data() : singleLineField(scope);
        QWidget* target = field ? static_cast<QWidget*>(field)
                                : (scope.window()->focusWidget() && scope.isAncestorOf(scope.window()->focusWidget())
                                       ? scope.window()->focusWidget()
                                       : returnTarget(scope));
        target->setFocus(Qt::OtherFocusReason);
        // A page whose way out is Back: Escape must press that Back, held back so the walk stays.
        DialogKeys* keys = DialogKeys::governing(*target);
        QPointer<QAbstractButton> back = isPage ? m_lastBack : nullptr;
        const bool holdsBack = back && keys && keys->cancelButton() == back.data();
        std::optional<QSignalSpy> cancels;
        if (keys)
            cancels.emplace(keys, &DialogKeys::cancelPressed);
        {
            const QSignalBlocker held(holdsBack ? back.data() : nullptr);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        if (holdsBack) {
            UserPathApp::settle();
            if (cancels->count() != 1) {
                fail(what + QStringLiteral(": Escape did not press ") + shownLabel(*back));
                row.onEscape = QStringLiteral("nothing");
            } else {
                row.onEscape = QStringLiteral("presses ") + shownLabel(*back);
            }
            if (m_changed && m_changed->text().endsWith(u'k'))
                m_changed->backspace();
            rows.append(row);
            return;
        }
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
            checkDefaultKeeps(*question, what + QStringLiteral(" › ") + question->text());
            if (QAbstractButton* keep = question->escapeButton())
                keep->click();
            else
                question->reject();
            UserPathApp::settle(200);
            if (m_changed && m_changed->text().endsWith(u'k'))
                m_changed->backspace();
        } else {
            row.onEscape = QStringLiteral("closes");
        }
        rows.append(row);
    }

    // The camera window's panel: Escape from each of its controls puts the panel away and the focus
    // on the picture.
    void checkPanel(QMainWindow& window)
    {
        const QString what = (window.windowTitle().isEmpty() ? window.objectName() : window.windowTitle()) + QStringLiteral(" › camera controls");
        auto* surface = UserPathApp::waitFor(QStringLiteral("videoSurface"), 20000, &window);
        if (!surface || !surface->parentWidget()) {
            fail(what + QStringLiteral(": no picture"));
            return;
        }
        QWidget* picture = surface->parentWidget();
        const auto showPanel = [&]() -> QWidget* {
            activate(&window);
            QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
            QWidget* panel = nullptr;
            waitUntil([&] {
                panel = UserPathApp::find(QStringLiteral("cameraControlPanel"), &window);
                return panel && panel->isVisible() && UserPathApp::find(QStringLiteral("cameraName"), &window);
            }, 10000);
            return panel && panel->isVisible() ? panel : nullptr;
        };
        QWidget* panel = showPanel();
        if (!panel) {
            fail(what + QStringLiteral(": the panel did not show"));
            return;
        }
        // The controls over the picture a person can Tab to (the panel's, the PTZ pad's, the top
        // row's), known by their place among them (some have no name).
        const auto focusable = [&window](QWidget& in) {
            QList<QWidget*> found;
            QList<QWidget*> overlays{&in};
            for (const char* name : {"ptzOverlay", "pictureInPictureButton"}) {
                if (QWidget* overlay = UserPathApp::find(QString::fromLatin1(name), &window))
                    overlays.append(QLatin1String(name) == QLatin1String("ptzOverlay") ? overlay : overlay->parentWidget());
            }
            for (QWidget* overlay : std::as_const(overlays)) {
                for (QWidget* control : overlay->findChildren<QWidget*>()) {
                    if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)
                        && !found.contains(control))
                        found.append(control);
                }
            }
            return found;
        };
        const qsizetype count = focusable(*panel).size();
        int checked = 0;
        for (qsizetype index = 0; index < count; ++index) {
            panel = (panel && panel->isVisible()) ? panel : showPanel();
            const QList<QWidget*> controls = panel ? focusable(*panel) : QList<QWidget*>();
            if (index >= controls.size())
                break;
            QWidget* control = controls[index];
            const QString name = ControlCrawler::describe(*control);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, Qt::Key_Escape);
            UserPathApp::settle();
            QWidget* focused = QApplication::focusWidget();
            const bool onPicture = focused && (focused == picture || focused->isAncestorOf(surface) || focused == surface);
            if (panel->isVisible())
                fail(what + QStringLiteral(": Escape from %1 left the panel open").arg(name));
            else if (!onPicture)
                fail(what + QStringLiteral(": Escape from %1 put the focus on %2").arg(name, focused ? ControlCrawler::describe(*focused) : QStringLiteral("nothing")));
            ++checked;
        }
        rows.append({what, QStringLiteral("(%1 controls)").arg(checked), QStringLiteral("puts the panel away, the focus on the picture")});
    }

    UserPathApp& m_shell;
    // The Cancel or Back of each form checked, while it lives.
    QSet<QObject*> m_examined;
    QObject m_forgetting;
    QHash<QWidget*, QString> m_pendingDialogs;
    QString m_pendingReturn;
    QString m_lastName;
    // The Back of the form checked last, when its way out is Back.
    QPointer<QAbstractButton> m_lastBack;
    QPointer<QLineEdit> m_changed;
};

// The controls that take the walk back from a page: used after the page's other controls.
bool leavesThePage(const QWidget& control)
{
    const QString name = control.objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control); button && (looksCancel(*button) || shownLabel(*button) == u"Done"))
        return true;
    // A pick that closes its sheet (an Auto Start row) leaves it as Done does.
    return name == QLatin1String("backButton") || name.endsWith(QLatin1String(".cancel")) || name == QLatin1String("auto-start-option")
           || name.endsWith(QLatin1String(".barCancel")) || name == QLatin1String("automation.eventType.back");
}

// A dialog's or sheet's primary is not pressed by the crawl: it would save (its Return is checked
// with the press held back).
bool savesADialog(const QWidget& control)
{
    const auto* button = qobject_cast<const QAbstractButton*>(&control);
    return button && qobject_cast<const QDialog*>(control.window()) && !qobject_cast<const QMessageBox*>(control.window())
           && looksPrimary(*button);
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

// A place of a workspace the walk starts from.
struct WalkPlace {
    QString what;
    std::function<void()> go;
    // Controls of the place left alone besides the ones every place leaves.
    std::function<bool(const QWidget&)> skip = nullptr;
};

// Goes to `place` (leaving any editor page open before, its changes discarded) and crawls it,
// each dialog, sheet and page it opens checked by `walk`.
void walkPlace(UserPathApp& shell, DialogWalker& walk, const WalkPlace& place)
{
    SCOPED_TRACE(place.what.toStdString());
    walk.m_discarding = true;
    walk.leavePages();
    walk.m_discarding = false;
    ASSERT_NO_FATAL_FAILURE(place.go());
    UserPathApp::settle(300);
    ControlCrawler::Options options;
    options.skip = [&place](const QWidget& control) {
        return leavesTheApp(control) || navigates(control) || savesADialog(control) || (place.skip && place.skip(control));
    };
    options.leaves = leavesThePage;
    options.opened = [&](QWidget& window) { walk.opened(window); };
    options.stepped = [&] { walk.stepped(); };
    options.done = [&](QWidget& view, int) { walk.done(view); };
    options.maxSteps = 400;
    // A sheet the place opened (a camera kind's discovery) is walked first, and what it opens.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QDialog*>(top) || !top->isVisible())
            continue;
        const QString title = top->windowTitle();
        QPointer<QWidget> sheet(top);
        walk.opened(*top);
        if (!sheet || !sheet->isVisible())
            continue;
        ControlCrawler inSheet(place.what + QStringLiteral(" › ") + title, options);
        inSheet.crawl(*sheet);
        if (sheet && sheet->isVisible())
            static_cast<QDialog*>(sheet.data())->reject();
        UserPathApp::settle(200);
    }
    ControlCrawler crawler(place.what, options);
    QWidget* root = shell.window().centralWidget();
    ASSERT_TRUE(root);
    walk.stepped();
    crawler.crawl(*root);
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
    // One sample of the motion and one run of the chime, for their pages.
    CameraEvent sample;
    sample.id = QUuid::createUuid();
    sample.cameraID = porch.id;
    sample.typeID = motion.id;
    sample.typeName = motion.title;
    sample.receivedAt = nimbra::Date::now();
    automation.observe(sample);
    const CameraActionExecution run(QUuid::createUuid(), chime, sample, QStringLiteral("this-computer"),
                                    CameraActionExecution::Status::failed, QStringLiteral("No voice is installed."));
    automation.recordExecution(run);
    shell.window().activateWindow();
    UserPathApp::settle(300);

    DialogWalker walk(shell);
    // The sample, run and removed camera's pages the walk goes to one after another: `name` shows,
    // the others have gone.
    const auto onlyPageShown = [](const QString& name) {
        return waitUntil([&] {
            for (const char* other : {"automation.sample", "automation.execution", "automation.missingCamera"}) {
                if (QLatin1String(other) != name && UserPathApp::find(QString::fromLatin1(other)))
                    return false;
            }
            return UserPathApp::find(name) != nullptr;
        }, 20000);
    };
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
    const WalkPlace places[] = {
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
        {QStringLiteral("Automations › a motion sample"), automations([&](CameraAutomationView& view) {
             view.model().navigate(AutomationDestination(sample));
             // Each of these pages comes from the event loop, and the one before goes later: the crawl
             // starts once it alone shows.
             ASSERT_TRUE(onlyPageShown(QStringLiteral("automation.sample"))) << "no automation.sample page";
         })},
        {QStringLiteral("Automations › a run of Chime"), automations([&](CameraAutomationView& view) {
             view.model().navigate(AutomationDestination(run));
             ASSERT_TRUE(onlyPageShown(QStringLiteral("automation.execution"))) << "no automation.execution page";
         })},
        // The events page of a camera that has left the library, pushed over the run page: its Back
        // goes there.
        {QStringLiteral("Automations › a removed camera"), automations([&](CameraAutomationView& view) {
             view.model().navigate(AutomationDestination(CameraDestination{QUuid::createUuid()}));
             ASSERT_TRUE(onlyPageShown(QStringLiteral("automation.missingCamera"))) << "no automation.missingCamera page";
         })},
        {QStringLiteral("Settings › Account"), settings(QStringLiteral("Account"))},
        {QStringLiteral("Settings › Playback"), settings(QStringLiteral("Playback"))},
        {QStringLiteral("Settings › Menu Bar"), settings(QStringLiteral("Menu Bar"))},
        {QStringLiteral("Settings › Captures"), settings(QStringLiteral("Captures"))},
        {QStringLiteral("Settings › LAN Sync"), settings(QStringLiteral("LAN Sync"))},
        {QStringLiteral("Settings › Support"), settings(QStringLiteral("Support"))},
    };
    for (const WalkPlace& place : places)
        ASSERT_NO_FATAL_FAILURE(walkPlace(shell, walk, place));
    walk.m_discarding = true;
    walk.leavePages();
    // A camera's window, as a person opens it from its card: its panel.
    if (QMainWindow* camera = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, porch.id)) {
        UserPathApp::settle(300);
        walk.opened(*camera);
    } else {
        ADD_FAILURE() << "no camera window";
    }
    // A camera with PTZ, playing: its pad and PTZ controls over the picture too.
    test::TestCamera stream;
    ASSERT_NE(stream.port(), 0);
    test::FakeOnvifDevice domeDevice({QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(domeDevice.isReady());
    CameraRecord dome = rtspCamera(QStringLiteral("Dome"));
    dome.kind = CameraConnectionKind::onvif;
    dome.endpoint = domeDevice.url().toString();
    dome.username = QStringLiteral("admin");
    dome.password = QStringLiteral("secret");
    ASSERT_TRUE(OfflineDefaultsStore::shared()->setSynchronously(true, LibraryKeys::ptzEnabled(dome.id)).has_value());
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(dome)));
    if (QMainWindow* camera = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, dome.id)) {
        EXPECT_TRUE(UserPathApp::waitFor(QStringLiteral("ptzControlPad"), 30000, camera)) << "Dome shows no PTZ pad";
        UserPathApp::settle(300);
        walk.opened(*camera);
    } else {
        ADD_FAILURE() << "no Dome window";
    }
    // A camera whose certificate changed: its error card's Trust New Certificate… sheet.
    test::FakeOnvifDevice gateDevice({QStringLiteral("--https"), QStringLiteral("--stream-uri"), stream.url()});
    ASSERT_TRUE(gateDevice.isReady());
    const QUrl gateEndpoint = gateDevice.url(QStringLiteral("/onvif/device_service"), true);
    const auto anyOther = QSslCertificate::fromPath(QStringLiteral("/etc/ssl/certs/*.pem"), QSsl::Pem,
                                                    QSslCertificate::PatternSyntax::Wildcard);
    ASSERT_FALSE(anyOther.isEmpty());
    OnvifCertificatePins::shared()->pin(gateEndpoint.host(), gateEndpoint.port(), anyOther.first());
    CameraRecord gate = dome;
    gate.id = QUuid::createUuid();
    gate.name = QStringLiteral("Gate");
    gate.endpoint = gateEndpoint.toString();
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(gate)));
    if (QMainWindow* camera = shell.scenes().openPlayback(OrlentisScenes::PlaybackKind::camera, gate.id)) {
        QPointer<QMainWindow> window(camera);
        auto* trust = UserPathApp::waitFor<QAbstractButton>(QStringLiteral("trustCertificateButton"), 30000, camera);
        ASSERT_TRUE(trust) << "Gate offers no Trust New Certificate…";
        activate(camera);
        ASSERT_TRUE(pressFromKeyboard(trust));
        QDialog* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && !qobject_cast<QMessageBox*>(dialog))
                    sheet = dialog;
            }
            return sheet != nullptr;
        }, 10000));
        QPointer<QDialog> guard(sheet);
        walk.opened(*sheet);
        if (guard && guard->isVisible())
            walk.done(*sheet);
        if (guard && guard->isVisible())
            guard->reject();
        if (window)
            window->close();
    } else {
        ADD_FAILURE() << "no Gate window";
    }
    // The other apps' QR code sheet: this computer's list never offers it (its apps open in the
    // browser), so it is opened as a television's list would, over the window.
    {
        auto* code = new nimbra::QRCodeSheet(
            nimbra::ShownCode{QStringLiteral("Sample"), nimbra::OurAppDestination::appStore,
                              QUrl(QStringLiteral("https://apps.example.com/c/1")),
                              QUrl(QStringLiteral("https://apps.example.com/app/sample/id1"))},
            nimbra::QRCodeSheet::kDefaultSide, &shell.window());
        code->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<QDialog> guard(code);
        code->open();
        ASSERT_TRUE(waitUntil([&] { return guard && guard->isVisible(); }, 5000));
        walk.opened(*code);
        if (guard && guard->isVisible())
            walk.done(*code);
        if (guard && guard->isVisible())
            guard->reject();
    }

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
                                 "automation.actionEditor (Save action)", "camera-event-rule-editor (Save automation)",
                                 "Add UniFi Protect System",
                                 "Edit UniFi Protect System", "Add Rhombus Organization", "Edit Rhombus Organization",
                                 "automation.eventType (Connect actions)", "automation.cameraEvents (no primary)",
                                 "automation.sample (no primary)", "automation.execution (no primary)",
                                 "automation.missingCamera (no primary)", "Porch › camera controls", "Dome › camera controls",
                                 "Trust New Certificate"}) {
        EXPECT_TRUE(reached.contains(QString::fromUtf8(expected))) << "the walk never reached " << expected << "; reached: "
                                                                     << reached.join(u", ").toStdString();
    }
}

// The walk fails a page that shows a primary and a Cancel without the keys, or whose keys press
// another button: planted in the Rhombus organization's sheet and in the camera editor page.
TEST(DialogWalk, APageWithoutTheKeysOrWithTheWrongPrimaryFailsTheWalk)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    ASSERT_TRUE(finished(shell.app().rhombusCatalog().upsert(RhombusOrganizationRecord::make(
        QUuid::createUuid(), QStringLiteral("Office"), QStringLiteral("rhombus-key"), RhombusRegion::unitedStates, std::nullopt, {}, {}))));
    DialogWalker walk(shell);
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::cameras));
    ASSERT_TRUE(shell.add(UserPathApp::AddItem::camera));

    // The camera editor page, its keys taken out.
    auto* pageCancel = UserPathApp::waitFor(QStringLiteral("camera.cancel"));
    ASSERT_TRUE(pageCancel);
    DialogKeys* pageKeys = DialogKeys::governing(*pageCancel);
    ASSERT_TRUE(pageKeys);
    QWidget* page = pageKeys->scope();
    delete pageKeys;
    EXPECT_NONFATAL_FAILURE(walk.examine(*page), "no default and cancel keys");

    const auto openEditor = [&]() -> QWidget* {
        if (!shell.click(QStringLiteral("connectionKind.rhombus")) || !openDiscovery())
            return nullptr;
        if (!shell.click(QStringLiteral("rhombus.edit"), nullptr, 20000))
            return nullptr;
        return UserPathApp::waitFor(QStringLiteral("rhombusOrganizationEditor"), 20000);
    };
    const auto closeSheets = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
                dialog->reject();
        }
        UserPathApp::settle(300);
    };

    // The organization's sheet without its keys (and the sheet's own).
    QWidget* editor = openEditor();
    ASSERT_TRUE(editor);
    delete DialogKeys::of(*editor);
    delete DialogKeys::of(*editor->window());
    EXPECT_NONFATAL_FAILURE(walk.examine(*editor->window()), "no default and cancel keys");
    closeSheets();

    // The same sheet whose Return presses its Cancel.
    editor = openEditor();
    ASSERT_TRUE(editor);
    auto* cancel = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("setup.cancel"), editor));
    ASSERT_TRUE(cancel);
    DialogKeys::install(*editor, cancel, cancel);
    EXPECT_NONFATAL_FAILURE(walk.examine(*editor->window()), "Return presses Cancel where the form shows Save as its primary");
    closeSheets();

    // As it ships, the same sheet passes.
    editor = openEditor();
    ASSERT_TRUE(editor);
    QPointer<QWidget> sheet = editor->window();
    walk.examine(*sheet);
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "Escape left the sheet open";
    closeSheets();
}

// The walk fails a page whose way out is its header's Back (the event type page) when the page has
// no keys, or when its Escape does nothing; as it ships, Return is "Connect actions" and Escape
// presses Back.
TEST(DialogWalk, APageWhoseWayOutIsBackFailsTheWalkWithoutItsKeysOrItsEscape)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    OrlentisApp& app = shell.app();
    const CameraRecord porch = rtspCamera(QStringLiteral("Porch"), QStringLiteral("rtsp://127.0.0.1:9/porch"));
    ASSERT_TRUE(finished(app.cameraCatalog().upsert(porch)));
    EventTypeDescriptor motion;
    motion.id = QStringLiteral("porch-motion");
    motion.title = QStringLiteral("Motion");
    app.automationCatalog().learn(porch.id, motion);
    ASSERT_TRUE(shell.openWorkspace(MainWorkspace::automations));
    auto* view = qobject_cast<CameraAutomationView*>(shell.window().currentPage());
    ASSERT_TRUE(view);
    const auto openPage = [&]() -> QWidget* {
        view->model().select(WorkspaceSection::cameras);
        UserPathApp::settle(200);
        view->model().navigate(AutomationDestination(EventTypeDestination{porch.id, motion.id}));
        return UserPathApp::waitFor(QStringLiteral("automation.eventType.connect"), 10000) ? UserPathApp::find(QStringLiteral("automation.eventType")) : nullptr;
    };
    DialogWalker walk(shell);

    QWidget* page = openPage();
    ASSERT_TRUE(page);
    delete DialogKeys::of(*page);
    EXPECT_NONFATAL_FAILURE(walk.examine(*page), "no default and cancel keys");

    auto* connectActions = qobject_cast<QAbstractButton*>(UserPathApp::find(QStringLiteral("automation.eventType.connect"), page));
    ASSERT_TRUE(connectActions);
    DialogKeys::install(*page, connectActions, [] {});
    EXPECT_NONFATAL_FAILURE(walk.examine(*page), "Escape did nothing");

    page = openPage();
    ASSERT_TRUE(page);
    walk.rows.clear();
    walk.examine(*page);
    ASSERT_EQ(walk.rows.size(), 1);
    EXPECT_EQ(walk.rows.first().what.toStdString(), "automation.eventType (Connect actions)");
    EXPECT_TRUE(walk.rows.first().onReturn.startsWith(QStringLiteral("presses Connect actions"))) << walk.rows.first().onReturn.toStdString();
    EXPECT_EQ(walk.rows.first().onEscape.toStdString(), "presses Back");
}

// The walk fails a "Discard …?" question whose Return throws the changes away: the design kit's
// question as it ships passes, the same question with Discard made its default fails.
TEST(DialogWalk, AQuestionWhoseReturnDiscardsFailsTheWalk)
{
    if (!userPathProcess())
        return;
    UserPathApp shell;
    DialogWalker walk(shell);
    const DesignAlert::DiscardQuestion texts{.objectName = QStringLiteral("discardQuestion"),
                                             .title = QStringLiteral("Discard unsaved changes?"),
                                             .message = QStringLiteral("Your changes have not been saved."),
                                             .keepText = QStringLiteral("Keep Editing"),
                                             .discardText = QStringLiteral("Discard"),
                                             .keepObjectName = QStringLiteral("discardQuestion.keep"),
                                             .discardObjectName = QStringLiteral("discardQuestion.discard")};
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "Discard the default" : "as it ships");
        bool discarded = false;
        QPointer<QMessageBox> question = DesignAlert::openDiscardQuestion(shell.window(), texts, [&](bool discarding) {
            discarded = discarding;
        });
        ASSERT_TRUE(question);
        ASSERT_TRUE(waitUntil([&] { return question && question->isVisible(); }, 5000));
        if (planted) {
            for (QAbstractButton* button : question->buttons()) {
                if (DesignAlert::isDestructive(*button))
                    question->setDefaultButton(qobject_cast<QPushButton*>(button));
            }
            EXPECT_NONFATAL_FAILURE(walk.examineAlert(*question), "Return answers Discard");
        } else {
            walk.examineAlert(*question);
        }
        EXPECT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }, 5000));
        UserPathApp::settle(100);
        EXPECT_FALSE(discarded) << "Escape discarded";
    }
}

// Signed in as the owner of an organization (at a local fake of the maker's service), the Account
// page offers its deployment: the walk reaches the Export Deployment sheet there and checks its
// keys as every other sheet's.
TEST(DialogWalk, TheOrganizationsSheetsOfASignedInOwnerTakeReturnAndEscape)
{
    if (!userPathProcess())
        return;
    FakeAccountService service;
    service.sessionToken = QStringLiteral("SESSION-1");
    service.organizations = {FakeAccountService::Organization{.accountID = QStringLiteral("ORG-A"), .name = QStringLiteral("Campus")}};
    UserPathApp::Options options;
    options.accountModel = [&service] {
        auto store = std::make_shared<InMemoryAccountStore>(StoredAccount{
            .accountID = service.accountID, .token = service.sessionToken, .appleUserID = QStringLiteral("APPLE-USER-1"),
            .email = service.accountEmail, .name = service.accountName});
        BackendConfiguration configuration = BackendConfiguration::production();
        configuration.nimbra.baseURL = service.baseURL();
        return std::make_unique<AccountModel>(AccountModel::Services{
            .client = BackendClient(configuration, BackendConfiguration::clientIdentity()),
            .store = std::move(store),
            .defaults = DefaultsDatabase::standard(),
        });
    };
    UserPathApp shell(options);
    DialogWalker walk(shell);
    const WalkPlace account{QStringLiteral("Settings › Account"), [&] {
        ASSERT_TRUE(shell.openWorkspace(MainWorkspace::settings));
        ASSERT_TRUE(shell.click(shell.button(QStringLiteral("Account"), shell.window().currentPage())));
        ASSERT_TRUE(UserPathApp::waitFor(QStringLiteral("exportDeployment"), 20000)) << "no deployment for the owner";
    },
                             // Signing out would take the organization's pages away.
                             [](const QWidget& control) { return control.objectName() == u"signOut"; }};
    ASSERT_NO_FATAL_FAILURE(walkPlace(shell, walk, account));
    QStringList reached;
    for (const WalkRow& row : std::as_const(walk.rows))
        reached.append(row.what);
    EXPECT_TRUE(std::ranges::any_of(reached, [](const QString& what) { return what.startsWith(u"Export Deployment"); }))
        << "the walk never reached Export Deployment; reached: " << reached.join(u", ").toStdString();
}
