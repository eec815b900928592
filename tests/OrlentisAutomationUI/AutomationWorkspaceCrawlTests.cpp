#include "AutomationUITestSupport.h"

#include "OrlentisAutomationUI/AutomationOverviewSection.h"
#include "OrlentisAutomationUI/CameraActionHistoryRows.h"

#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "Support/ControlCrawler.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class AutomationWorkspaceCrawlTest : public AutomationWorkspaceFixture {};

// What takes the crawl away from the page it is on: used after the page's other controls.
bool leavesThePage(const QWidget& control)
{
    return control.objectName() == QLatin1String("backButton")
           || control.objectName() == QLatin1String("automation.createAutomation");
}

CameraActionExecution execution(const QString& name, const QUuid& cameraID, double createdAt,
                                CameraActionExecution::Status status, const QString& message = {})
{
    CameraActionExecution made;
    made.id = QUuid::createUuid();
    made.actionName = name;
    made.cameraID = cameraID;
    made.deviceID = QStringLiteral("device-A");
    made.status = status;
    made.message = message;
    made.createdAt = at(createdAt);
    made.updatedAt = made.createdAt;
    return made;
}

} // namespace

// Each section with something in it (a rule on and a rule off, an action of each kind, a monitored
// camera, runs that failed, succeeded and still run): the section's page and the pages its cards
// and rows open, with the section list left alone; then the section list itself, wide and narrow.
TEST_F(AutomationWorkspaceCrawlTest, EverySectionAndThePagesItOpens)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    const CameraRecord yard = addCamera(QStringLiteral("Back Yard"));
    catalog.setMonitoring(porch.id, true);
    CameraEventRule on(QUuid::createUuid(), porch.id, QStringLiteral("motion"), QStringLiteral("Front door"), at(100));
    CameraEventRule off(QUuid::createUuid(), yard.id, QStringLiteral("motion"), QStringLiteral("Shed"), at(200));
    off.enabled = false;
    ASSERT_TRUE(catalog.upsertRule(on));
    ASSERT_TRUE(catalog.upsertRule(off));
    for (const auto& [name, kind] : {std::pair{QStringLiteral("Chime"), CameraActionKind::speech},
                                     std::pair{QStringLiteral("Snap"), CameraActionKind::snapshot},
                                     std::pair{QStringLiteral("Notify"), CameraActionKind::url}}) {
        ASSERT_TRUE(catalog.upsertAction(CameraActionDefinition(QUuid::createUuid(), name, kind)));
    }
    using Status = CameraActionExecution::Status;
    catalog.recordExecution(execution(QStringLiteral("Chime"), porch.id, 100, Status::failed, QStringLiteral("No speaker.")));
    catalog.recordExecution(execution(QStringLiteral("Snap"), yard.id, 200, Status::succeeded));
    catalog.recordExecution(execution(QStringLiteral("Notify"), QUuid::createUuid(), 300, Status::running));

    for (const QSize size : {QSize(1320, 900), QSize(860, 760)}) {
        show(size);
        for (const WorkspaceSection section : kAllWorkspaceSections) {
            view->model().select(section);
            settle();
            ControlCrawler::Options options;
            options.skip = [this](const QWidget& control) {
                return view->sidebar()->isAncestorOf(&control) || view->sectionBar()->isAncestorOf(&control);
            };
            options.leaves = leavesThePage;
            ControlCrawler crawler(QStringLiteral("automations %1 (%2)").arg(int(section)).arg(size.width()), options);
            const auto report = crawler.crawl(*view);
            EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(report.reached.isEmpty()) << int(section);
        }
        ControlCrawler crawler(QStringLiteral("automations (%1)").arg(size.width()), {.skip = nullptr, .leaves = leavesThePage});
        const auto report = crawler.crawl(*view);
        EXPECT_TRUE(report.findings.isEmpty()) << report.findings.join(QLatin1Char('\n')).toStdString();
        delete view;
        view = nullptr;
    }
}

namespace {

const QString kMotion = QStringLiteral("tns1:VideoSource/MotionAlarm");

CameraEvent motion(const QUuid& cameraID, const QString& typeID = kMotion)
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = cameraID;
    event.provider = CameraEventProvider::onvif;
    event.typeID = typeID;
    event.typeName = typeID;
    event.phase = CameraEventPhase::started;
    event.receivedAt = nimbra::Date::now();
    event.routingValid = true;
    event.native = EventValue::Object{{QStringLiteral("data"), EventValue::Object{{QStringLiteral("LogicalState"), true}}}};
    event.rawPayload = QStringLiteral("<tt:Message/>");
    return event;
}

// A page of the workspace with something to type into (or, without a field, a page to watch).
struct TypingCase {
    const char* page;
    // Brings the workspace to the page; returns the control to type into (none: only watch).
    std::function<QWidget*()> open;
    QString text;
    // An event type that had no sample before the typing starts, its events delivered instead.
    QString eventType = kMotion;
};

QWidget* shownChild(QWidget* root, const QString& name)
{
    for (auto* widget : root->findChildren<QWidget*>(name)) {
        if (widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}

QLineEdit* fieldWithPrompt(QWidget* root, const QString& prompt)
{
    for (auto* field : root->findChildren<QLineEdit*>()) {
        if (field->placeholderText() == prompt && field->isVisibleTo(root))
            return field;
    }
    return nullptr;
}

QString typedText(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->text();
    return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
}

int caret(const QWidget* field)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return line->cursorPosition();
    return qobject_cast<const QPlainTextEdit*>(field)->textCursor().position();
}

QSet<QWidget*> widgetsOf(QWidget* page)
{
    // Widgets a rebuild retired are out of the tree at once; those deleted later must be gone too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto found = page->findChildren<QWidget*>();
    return QSet<QWidget*>(found.cbegin(), found.cend());
}

} // namespace

// A person types into each page's search field, name, template or field path while the camera
// reports an event and a run changes after every keystroke (each one a catalog publish): the field
// keeps its focus, caret and text, an open field picker stays open, and not one widget of the page
// (the overview and the activity included) is made anew.
TEST_F(AutomationWorkspaceCrawlTest, TypingSurvivesEventsOnEveryPage)
{
    CameraRecord porch = rtspCamera(QStringLiteral("Porch"));
    porch.kind = CameraConnectionKind::onvif;
    porch.endpoint = QStringLiteral("http://127.0.0.1:9/onvif/device_service");
    ASSERT_TRUE(finished(cameras.upsert(porch)));
    catalog.setMonitoring(porch.id, true);
    catalog.observe(motion(porch.id));
    CameraActionDefinition chime(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    ASSERT_TRUE(catalog.upsertAction(chime));
    CameraEventRule rule(QUuid::createUuid(), porch.id, kMotion, QStringLiteral("Porch motion"), at(100));
    ASSERT_TRUE(catalog.upsertRule(rule));
    // A rule on a type the camera never reported: its filter's path can only be typed.
    const QString input = QStringLiteral("tns1:Device/Trigger/DigitalInput");
    CameraEventRule onInput(QUuid::createUuid(), porch.id, input, QStringLiteral("Door input"), at(200));
    onInput.conditions.push_back(CameraEventCondition(QString(), CameraEventComparison::equals, EventValue(true)));
    const auto page = [this] { return view->currentPage(); };
    const auto navigate = [this](const AutomationDestination& destination) {
        view->model().navigate(destination);
        settle();
    };

    const std::vector<TypingCase> cases{
        {"cameras", [&] {
             view->model().select(WorkspaceSection::cameras);
             settle();
             return fieldWithPrompt(page(), QStringLiteral("Find a camera"));
         }, QStringLiteral("Por")},
        {"actions", [&] {
             view->model().select(WorkspaceSection::actions);
             settle();
             return fieldWithPrompt(page(), QStringLiteral("Find an action"));
         }, QStringLiteral("Chi")},
        {"action name", [&] {
             navigate(AutomationDestination(chime));
             return shownChild(page(), QStringLiteral("actionEditor.name"));
         }, QStringLiteral(" at the door")},
        {"action template with the field picker open", [&] {
             navigate(AutomationDestination(chime));
             auto* speech = shownChild(page(), QStringLiteral("actionEditor.speechText"));
             QTest::mouseClick(speech->findChild<QAbstractButton*>(QStringLiteral("templateEditor.fields")), Qt::LeftButton);
             settle();
             return speech->findChild<QWidget*>(QStringLiteral("templateEditor.text"));
         }, QStringLiteral("Someone is at {{camera.name}}")},
        {"rule name", [&] {
             navigate(AutomationDestination(rule));
             return shownChild(page(), QStringLiteral("rule.name"));
         }, QStringLiteral(" at night")},
        {"filter path of a type without samples", [&] {
             navigate(AutomationDestination(onInput));
             return shownChild(page(), QStringLiteral("rule.condition.path"));
         }, QStringLiteral("event.native.data.LogicalState"), input},
        {"inline action name", [&] {
             navigate(AutomationDestination(rule));
             QTest::mouseClick(qobject_cast<QAbstractButton*>(shownChild(page(), QStringLiteral("rule.createAction"))),
                               Qt::LeftButton);
             settle();
             return shownChild(page(), QStringLiteral("actionEditor.name"));
         }, QStringLiteral("Porch chime")},
        {"camera's events", [&] {
             navigate(AutomationDestination(CameraDestination{porch.id}));
             return fieldWithPrompt(page(), QStringLiteral("Find an event"));
         }, QStringLiteral("Mot")},
        {"event type", [&] {
             navigate(AutomationDestination(EventTypeDestination{porch.id, kMotion}));
             return nullptr;
         }, QString()},
        {"overview", [&] {
             view->model().select(WorkspaceSection::overview);
             settle();
             return nullptr;
         }, QString()},
        {"activity", [&] {
             view->model().select(WorkspaceSection::activity);
             settle();
             return nullptr;
         }, QString()},
    };
    // A run the events keep updating, as an action's run is recorded when it starts and again
    // when it ends: its row shows each state in place.
    using Status = CameraActionExecution::Status;
    CameraActionExecution run = execution(QStringLiteral("Chime"), porch.id, 300, Status::running);
    catalog.recordExecution(execution(QStringLiteral("Snap"), porch.id, 250, Status::succeeded));
    catalog.recordExecution(run);

    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.page);
        show();
        view->activateWindow();
        const QPointer<QWidget> field = c.open();
        ASSERT_TRUE(page());
        if (!c.text.isEmpty()) {
            ASSERT_TRUE(field);
            field->setFocus();
            if (auto* editor = qobject_cast<QPlainTextEdit*>(field))
                editor->moveCursor(QTextCursor::End);
            settle();
        }
        const QString before = field ? typedText(field) : QString();
        const QPointer<QWidget> picker = page()->findChild<QWidget*>(QStringLiteral("templateEditor.search"));
        const bool pickerOpen = picker && picker->isVisibleTo(page());
        const QSet<QWidget*> widgets = widgetsOf(page());
        const QPointer<QWidget> shownPage = page();

        const bool typing = field;
        for (int i = 0; i < std::max<int>(3, int(c.text.size())); ++i) {
            if (typing && i < c.text.size()) {
                if (!field) {
                    ADD_FAILURE() << "the field was replaced after " << i << " characters";
                    break;
                }
                QTest::keyClick(field, c.text.at(i).toLatin1());
            }
            catalog.observe(motion(porch.id, c.eventType));
            run.status = i % 2 == 0 ? Status::failed : Status::succeeded;
            run.message = i % 2 == 0 ? QStringLiteral("No speaker.") : QString();
            run.updatedAt = at(301 + i);
            catalog.recordExecution(run);
            settle();
        }

        ASSERT_EQ(page(), shownPage.data()) << "the page itself stays";
        if (typing && field) {
            EXPECT_EQ(typedText(field), before + c.text);
            EXPECT_EQ(caret(field), int((before + c.text).size()));
            EXPECT_TRUE(field->hasFocus());
        }
        if (pickerOpen) {
            EXPECT_TRUE(picker && picker->isVisibleTo(page())) << "the field picker stays open";
        }
        const QSet<QWidget*> after = widgetsOf(page());
        EXPECT_EQ(after.size(), widgets.size());
        EXPECT_TRUE(after.contains(widgets)) << "a widget of the page was made anew";
        delete view;
        view = nullptr;
    }
}

// The overview's recent runs, a run's page and Back, then the run's camera deleted and its rule's
// "Edit automation" and Back, round after round: every click replaces the page it came from, and
// the deleted pages are freed before the next click.
TEST_F(AutomationWorkspaceCrawlTest, RecentActivityRowsSurviveBackEditAndDeletedCameras)
{
    using Status = CameraActionExecution::Status;
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    ASSERT_TRUE(catalog.upsertRule(CameraEventRule(QUuid::createUuid(), porch.id, QStringLiteral("motion"),
                                                   QStringLiteral("Porch motion"), at(50))));
    show();
    // The buttons of this name a person sees, in the order they were made.
    const auto shown = [this](const QString& name) {
        QList<QAbstractButton*> buttons = view->currentPage()->findChildren<QAbstractButton*>(name);
        buttons.removeIf([this](const QAbstractButton* button) { return !button->isVisibleTo(view); });
        return buttons;
    };
    const auto click = [&shown](const QString& name, int index = 0) {
        const auto buttons = shown(name);
        if (buttons.size() <= index)
            return false;
        QTest::mouseClick(buttons[index], Qt::LeftButton);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const CameraRecord yard = addCamera(QStringLiteral("Yard %1").arg(round));
        ASSERT_TRUE(catalog.upsertRule(CameraEventRule(QUuid::createUuid(), yard.id, QStringLiteral("motion"),
                                                       QStringLiteral("Yard motion"), at(100 + round))));
        ASSERT_TRUE(catalog.setMonitoring(yard.id, true));
        catalog.recordExecution(execution(QStringLiteral("Chime"), yard.id, 200 + round, Status::failed,
                                          QStringLiteral("No speaker.")));
        catalog.recordExecution(execution(QStringLiteral("Snap"), porch.id, 300 + round, Status::succeeded));
        view->model().select(WorkspaceSection::overview);
        settle();
        ASSERT_TRUE(view->currentPage()->findChild<CameraActionHistoryRows*>());

        ASSERT_TRUE(click(QStringLiteral("automation.historyRow"), 1));
        EXPECT_FALSE(view->model().path().isEmpty()) << "a run's page";
        ASSERT_TRUE(click(QStringLiteral("backButton")));
        ASSERT_TRUE(view->model().path().isEmpty());

        // Deleted as the library deletes a camera: the record, then its automation state.
        ASSERT_TRUE(finished(cameras.remove(yard)));
        ASSERT_TRUE(catalog.forgetCamera(yard.id));
        settle();
        ASSERT_TRUE(view->currentPage()->findChild<CameraActionHistoryRows*>());

        // The porch's rule opens and comes back; the rules of the cameras deleted so far offer only
        // their deletion.
        const QString edit = QStringLiteral("automation.automationCard.edit");
        ASSERT_EQ(shown(edit).size(), 1);
        ASSERT_EQ(shown(QStringLiteral("automation.automationCard.delete")).size(), round + 1);
        ASSERT_TRUE(click(edit));
        EXPECT_FALSE(view->model().path().isEmpty()) << "the rule's page";
        ASSERT_TRUE(click(QStringLiteral("backButton")));
        ASSERT_TRUE(view->model().path().isEmpty());
        ASSERT_TRUE(click(QStringLiteral("automation.historyRow"), 0));
        ASSERT_TRUE(click(QStringLiteral("backButton")));
    }
}

namespace {

// The titles of the overview's cards in the order shown, read through their switches.
QStringList cardTitles(const AutomationOverviewSection& overview)
{
    QStringList titles;
    for (const ToggleSwitch* toggle : overview.switches())
        titles.append(toggle->parentWidget()->findChild<ElidedLabel*>(QStringLiteral("automation.automationCard.title"))->text());
    return titles;
}

QWidget* cardTitled(const AutomationOverviewSection& overview, const QString& title)
{
    for (ToggleSwitch* toggle : overview.switches()) {
        QWidget* card = toggle->parentWidget();
        if (card->findChild<ElidedLabel*>(QStringLiteral("automation.automationCard.title"))->text() == title)
            return card;
    }
    return nullptr;
}

} // namespace

// A person presses an automation's switch on the overview, the camera reports events and an action
// runs (each a catalog publish), then the person lets go: the switch pressed takes the click and
// the rule is paused. Rules renamed, added and removed in the catalog show in the cards there are.
TEST_F(AutomationWorkspaceCrawlTest, OverviewCardsStayThroughPublishes)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    catalog.setMonitoring(porch.id, true);
    const CameraEventRule front(QUuid::createUuid(), porch.id, kMotion, QStringLiteral("Front door"), at(100));
    CameraEventRule yard(QUuid::createUuid(), porch.id, kMotion, QStringLiteral("Yard"), at(200));
    ASSERT_TRUE(catalog.upsertRule(front));
    ASSERT_TRUE(catalog.upsertRule(yard));
    show();
    auto* overview = qobject_cast<AutomationOverviewSection*>(view->currentPage());
    ASSERT_TRUE(overview);
    ASSERT_EQ(cardTitles(*overview), (QStringList{"Front door", "Yard"}));
    const QPointer<QWidget> frontCard = cardTitled(*overview, QStringLiteral("Front door"));
    const QPointer<QWidget> yardCard = cardTitled(*overview, QStringLiteral("Yard"));
    const QPointer<ToggleSwitch> toggle = frontCard->findChild<ToggleSwitch*>();
    ASSERT_TRUE(toggle->isChecked());

    QTest::mousePress(toggle, Qt::LeftButton);
    CameraActionExecution run = execution(QStringLiteral("Chime"), porch.id, 300, CameraActionExecution::Status::running);
    for (int i = 0; i < 3; ++i) {
        catalog.observe(motion(porch.id));
        catalog.recordExecution(run);
        run.status = CameraActionExecution::Status::succeeded;
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(toggle) << "the pressed switch stays";
    EXPECT_TRUE(toggle->isDown());
    QTest::mouseRelease(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    const auto rule = [this](const QUuid& id) {
        const auto& rules = catalog.rules();
        const auto found = std::find_if(rules.cbegin(), rules.cend(), [&](const CameraEventRule& r) { return r.id == id; });
        return found == rules.cend() ? std::optional<CameraEventRule>() : *found;
    };
    ASSERT_TRUE(waitUntil([&] { return !rule(front.id)->enabled; }));
    settle();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(frontCard->findChild<WorkspacePill*>(QStringLiteral("automation.automationCard.state"))->title(),
              QStringLiteral("Paused"));
    EXPECT_TRUE(rule(yard.id)->enabled) << "the other rule is left alone";

    // The switch saves the rule as its card shows it now, a rename in between included.
    CameraEventRule renamed = *rule(front.id);
    renamed.name = QStringLiteral("Front gate");
    ASSERT_TRUE(catalog.upsertRule(renamed));
    settle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rule(front.id)->enabled; }));
    EXPECT_EQ(rule(front.id)->name, QStringLiteral("Front gate"));

    yard.name = QStringLiteral("Back yard");
    ASSERT_TRUE(catalog.upsertRule(yard));
    ASSERT_TRUE(catalog.upsertRule(CameraEventRule(QUuid::createUuid(), porch.id, kMotion, QStringLiteral("Garage"), at(400))));
    ASSERT_TRUE(catalog.deleteRule(renamed));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(view->currentPage(), overview);
    EXPECT_FALSE(frontCard) << "a removed rule's card goes";
    EXPECT_EQ(yardCard, cardTitled(*overview, QStringLiteral("Back yard"))) << "a renamed rule keeps its card";
    EXPECT_EQ(cardTitles(*overview), (QStringList{"Back yard", "Garage"}));
    EXPECT_EQ(yardCard->accessibleName(), QStringLiteral("Back yard"));
}
