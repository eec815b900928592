#include "AutomationUITestSupport.h"

#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/CameraActionAssignmentCard.h"
#include "OrlentisAutomationUI/CameraEventRuleEditorView.h"
#include "OrlentisAutomationUI/RuleEditorControls.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The workspace with the rule editor pushed for a new rule of the porch camera.
class RuleEditorViewTest : public AutomationWorkspaceFixture {
protected:
    CameraEventRuleEditorView* open(QSize size = {1320, 900})
    {
        porch = addCamera(QStringLiteral("Porch"));
        rule = CameraEventRule(QUuid::createUuid(), porch.id, QStringLiteral("tns1:VideoSource/MotionAlarm"),
                               QStringLiteral("Porch motion"));
        show(size);
        view->model().navigate(AutomationDestination(rule));
        settle();
        return editor();
    }

    CameraEventRuleEditorView* editor() const { return qobject_cast<CameraEventRuleEditorView*>(view->currentPage()); }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return editor()->findChild<T*>(name);
    }

    void click(const QString& name)
    {
        auto* widget = child<QAbstractButton>(name);
        ASSERT_TRUE(widget) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }

    CameraRecord porch;
    CameraEventRule rule;
};

} // namespace

TEST_F(RuleEditorViewTest, CreatesARuleWithALibraryActionAndATrimmedName)
{
    CameraActionDefinition record(QUuid::createUuid(), QStringLiteral("Record 5 s"), CameraActionKind::recording);
    record.recordingDurationSeconds = 5;
    ASSERT_TRUE(catalog.upsertAction(record));
    ASSERT_TRUE(open());
    EXPECT_EQ(child<WorkspacePageHeader>(QStringLiteral("rule.header"))->titleLabel()->text(),
              QStringLiteral("Create automation"));
    EXPECT_EQ(editor()->accessibleName().toStdString(), "Create automation") << "a screen reader names the page by its heading";
    EXPECT_FALSE(editor()->unsavedBar()->isVisible()) << "no bar on a clean editor";

    click(QStringLiteral("rule.libraryAction"));
    auto cards = editor()->findChildren<CameraActionAssignmentCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards.front()->findChild<QWidget*>(QStringLiteral("rule.assignment.anyDevice"))->isVisible())
        << "an added card opens expanded";
    EXPECT_TRUE(editor()->unsavedBar()->isVisible());

    // The library shows the action as added, and a second press adds nothing.
    click(QStringLiteral("rule.libraryDisclosure"));
    auto* tile = child<QAbstractButton>(QStringLiteral("rule.libraryAction"));
    ASSERT_TRUE(tile->isVisible());
    EXPECT_FALSE(tile->isEnabled());
    EXPECT_EQ(tile->accessibleName(), QStringLiteral("Record 5 s, added"));
    QTest::mouseClick(tile, Qt::LeftButton);
    QTest::keyClick(tile, Qt::Key_Space);
    settle();
    EXPECT_EQ(editor()->findChildren<CameraActionAssignmentCard*>().size(), 1);
    EXPECT_EQ(editor()->state().assignments().size(), 1);

    auto* name = child<QLineEdit>(QStringLiteral("rule.name"));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("  Porch recording "));
    settle();
    QTest::keyClick(editor(), Qt::Key_S, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(editor()) << "a successful save closes the editor";
    EXPECT_FALSE(view->hasUnsavedChanges());

    CameraAutomationCatalog fresh{spaceStore()};
    ASSERT_EQ(fresh.rules().size(), 1);
    EXPECT_EQ(fresh.rules().front().name, QStringLiteral("Porch recording"));
    ASSERT_EQ(fresh.assignments().size(), 1);
    EXPECT_EQ(fresh.assignments().front().actionID, record.id);
}

TEST_F(RuleEditorViewTest, DirtyCancelAsksBeforeDiscarding)
{
    ASSERT_TRUE(open());
    click(QStringLiteral("rule.cancel"));
    EXPECT_FALSE(editor()) << "a clean editor closes at once";

    view->model().navigate(AutomationDestination(rule));
    settle();
    click(QStringLiteral("rule.enabled"));
    EXPECT_TRUE(view->hasUnsavedChanges());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("rule.pausedNote"))->isVisible());
    click(QStringLiteral("rule.bar.cancel"));
    QMessageBox* alert = editor()->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Discard changes?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Your changes to this automation have not been saved."));
    QTest::mouseClick(alert->findChild<QPushButton*>(QStringLiteral("rule.keepEditing")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(editor());
    EXPECT_FALSE(editor()->state().rule().enabled);

    click(QStringLiteral("rule.cancel"));
    QTest::mouseClick(editor()->alert()->findChild<QPushButton*>(QStringLiteral("rule.discardChanges")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(editor());
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_TRUE(catalog.rules().isEmpty());
}

TEST_F(RuleEditorViewTest, SaveUnderTheManagedLockKeepsTheEditorOpen)
{
    ASSERT_TRUE(open());
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    click(QStringLiteral("rule.save"));
    ASSERT_TRUE(editor());
    auto* banner = child<DesignLabel>(QStringLiteral("rule.errorText"));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), StoreError::managedSpaceReadOnly().message());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("rule.save"))->isEnabled());
    EXPECT_TRUE(storedRules().isEmpty());
}

TEST_F(RuleEditorViewTest, InlineActionAddsOneExpandedCard)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(child<WorkspacePanel>(QStringLiteral("rule.library"))->titleLabel()->text(),
              QStringLiteral("Choose an action"));
    click(QStringLiteral("rule.createAction"));
    // The workspace opens the new action in the action editor.
    auto* name = child<QLineEdit>(QStringLiteral("actionEditor.name"));
    ASSERT_TRUE(name && name->isVisible());
    EXPECT_FALSE(editor()->unsavedBar()->isVisible());
    QTest::keyClicks(name, QStringLiteral("Say hello"));
    settle();
    click(QStringLiteral("actionEditor.save"));
    settle();
    ASSERT_EQ(catalog.actions().size(), 1);
    EXPECT_EQ(catalog.actions().front().kind, CameraActionKind::speech);
    const auto cards = editor()->findChildren<CameraActionAssignmentCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front()->findChild<ElidedLabel*>(QStringLiteral("rule.assignment.title"))->text(),
              QStringLiteral("Say hello"));
    EXPECT_TRUE(cards.front()->findChild<QWidget*>(QStringLiteral("rule.assignment.anyDevice"))->isVisible());
    EXPECT_TRUE(editor()->unsavedBar()->isVisible());
    EXPECT_TRUE(catalog.rules().isEmpty()) << "the rule waits for its own Save";

    // Cancelling a second inline action adds nothing.
    click(QStringLiteral("rule.createAction"));
    click(QStringLiteral("actionEditor.cancel"));
    settle();
    EXPECT_EQ(editor()->findChildren<CameraActionAssignmentCard*>().size(), 1);
}

TEST_F(RuleEditorViewTest, AnInlineActionsEditsAskBeforeLeaving)
{
    ASSERT_TRUE(open());
    click(QStringLiteral("rule.createAction"));
    EXPECT_FALSE(view->hasUnsavedChanges()) << "an untouched new action is nothing to lose";
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("actionEditor.name")), QStringLiteral("Say hello"));
    settle();
    EXPECT_TRUE(view->hasUnsavedChanges());
    view->model().select(WorkspaceSection::actions);
    settle();
    ASSERT_TRUE(view->alert()) << "leaving asks first";
    EXPECT_EQ(view->alert()->objectName(), QStringLiteral("automation.discardAlert"));
    QTest::mouseClick(view->alert()->findChild<QPushButton*>(QStringLiteral("automation.keepEditing")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(editor());
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("actionEditor.name"))->text(), QStringLiteral("Say hello"));
}

TEST_F(RuleEditorViewTest, ADisabledSaveSaysWhatIsMissing)
{
    ASSERT_TRUE(open());
    auto* save = child<WorkspaceButton>(QStringLiteral("rule.save"));
    auto* hint = child<DesignLabel>(QStringLiteral("rule.saveHint"));
    auto* nameProblem = child<DesignLabel>(QStringLiteral("rule.nameProblem"));
    ASSERT_TRUE(nameProblem);
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    const struct {
        const char* edit;
        std::function<void()> make;
        QString said;
        bool underTheName = false; // said where the name is typed too
    } cases[] = {
        {"blank name", [&] { editor()->state().setName(QStringLiteral("  ")); }, QStringLiteral("Enter a name for this automation.")},
        {"line break in the name", [&] { editor()->state().setName(QStringLiteral("Porch\nmotion")); }, controls, true},
        {"override in the name", [&] { editor()->state().setName(QStringLiteral("\u202Enoitom")); }, controls, true},
        {"C1 control in the name", [&] { editor()->state().setName(QStringLiteral("Porch\u009B")); }, controls, true},
        {"2,000 characters", [&] { editor()->state().setName(QString(2000, u'n')); },
         QStringLiteral("This name is too long. Use at most 200 characters."), true},
        {"empty field path", [&] {
             editor()->state().setName(QStringLiteral("Porch"));
             editor()->state().addCondition();
             auto condition = editor()->state().rule().conditions.front();
             condition.fieldPath.clear();
             editor()->state().setCondition(condition);
         }, QStringLiteral("Enter a field path for every field filter.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        c.make();
        settle();
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(save->toolTip(), c.said);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_EQ(hint->text(), c.said);
        EXPECT_EQ(nameProblem->isVisible(), c.underTheName);
        if (c.underTheName) {
            EXPECT_EQ(nameProblem->text(), c.said);
        }
    }
    editor()->state().setName(QString(200, u'n'));
    settle();
    EXPECT_FALSE(nameProblem->isVisible()) << "200 characters fit";
}

// A field path is protocol text: typed and shown in the kit's fixed-pitch face.
TEST_F(RuleEditorViewTest, TheFieldPathIsMonospace)
{
    ASSERT_TRUE(open());
    editor()->state().addCondition();
    settle();
    auto* path = child<QLineEdit>(QStringLiteral("rule.condition.path"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->font().families(), Appearance::monospaced(QFont()).families());
    EXPECT_EQ(path->font().pointSizeF(), path->parentWidget()->font().pointSizeF()) << "the size of the text around it";
}

TEST_F(RuleEditorViewTest, ColumnsStackInANarrowWindow)
{
    ASSERT_TRUE(open({1320, 900}));
    EXPECT_TRUE(editor()->columnsSideBySide());
    view->resize(700, 900);
    settle();
    EXPECT_FALSE(editor()->columnsSideBySide());
    view->resize(1320, 900);
    settle();
    EXPECT_TRUE(editor()->columnsSideBySide());
}

TEST_F(RuleEditorViewTest, CustomRepeatTimeoutTakesAnExactDuration)
{
    CameraActionDefinition record(QUuid::createUuid(), QStringLiteral("Record 5 s"), CameraActionKind::recording);
    record.recordingDurationSeconds = 5;
    record.repeatTimeoutSeconds = 60;
    ASSERT_TRUE(catalog.upsertAction(record));
    ASSERT_TRUE(open());
    click(QStringLiteral("rule.libraryAction"));
    click(QStringLiteral("rule.assignment.repeatLimit"));
    auto* inherited = child<DesignLabel>(QStringLiteral("rule.assignment.timeoutText"));
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->text(), QStringLiteral("Uses the action's timeout: 1 minute."));
    auto* control = child<ActionDurationControl>(QStringLiteral("rule.assignment.timeout"));
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isVisible());

    click(QStringLiteral("rule.assignment.customTimeout"));
    EXPECT_EQ(child<ActionDurationControl>(QStringLiteral("rule.assignment.timeout")), control);
    EXPECT_TRUE(control->isVisible()) << "a custom timeout shows the duration control";
    EXPECT_FALSE(inherited->isVisible());
    EXPECT_FALSE(control->exactField()->isVisible()) << "the exact entry starts closed";
    EXPECT_EQ(control->unitPicker()->currentData().toInt(), int(DurationUnit::seconds));

    // 100 s is between presets: the exact entry keeps it as typed.
    QTest::mouseClick(control->disclosure(), Qt::LeftButton);
    control->exactField()->selectAll();
    QTest::keyClicks(control->exactField(), QStringLiteral("100"));
    // Leaving the field commits what was typed (Return would save the automation with it).
    Q_EMIT control->exactField()->editingFinished();
    settle();
    control = child<ActionDurationControl>(QStringLiteral("rule.assignment.timeout"));
    ASSERT_TRUE(control);
    EXPECT_EQ(control->seconds(), 100);
    EXPECT_TRUE(control->exactField()->isVisible()) << "an edit keeps the same control";

    QTest::keyClick(editor(), Qt::Key_S, Qt::ControlModifier);
    settle();
    ASSERT_FALSE(editor());
    CameraAutomationCatalog fresh{spaceStore()};
    ASSERT_EQ(fresh.assignments().size(), 1);
    EXPECT_EQ(fresh.assignments().front().repeatTimeoutOverride, std::optional<std::int64_t>(100));
}

// An action with a very long name: its card's title stays on one line, shortened, the whole name
// in the tooltip, and the card stays inside the page.
TEST_F(RuleEditorViewTest, AnAssignmentCardShortensALongActionName)
{
    CameraActionDefinition announce(QUuid::createUuid(), QStringLiteral("Announce ") + QString(2000, u'x'),
                                    CameraActionKind::speech);
    ASSERT_TRUE(catalog.upsertAction(announce));
    ASSERT_TRUE(open());
    editor()->state().addAssignment(announce);
    settle();
    const auto cards = editor()->findChildren<CameraActionAssignmentCard*>();
    ASSERT_EQ(cards.size(), 1);
    auto* title = cards.front()->findChild<ElidedLabel*>(QStringLiteral("rule.assignment.title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), announce.name);
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(title->toolTip(), plainToolTip(announce.name));
    EXPECT_LE(title->height(), title->sizeHint().height()) << "one line high";
    EXPECT_LE(cards.front()->mapTo(view, QPoint(cards.front()->width(), 0)).x(), view->width());
}
