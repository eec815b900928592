#include "AutomationUITestSupport.h"

#include "OrlentisAutomationUI/ActionsLibrarySection.h"
#include "OrlentisAutomationUI/AutomationCamerasSection.h"
#include "OrlentisAutomationUI/AutomationOverviewSection.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePill.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class AutomationWorkspaceTest : public AutomationWorkspaceFixture {
protected:
    CameraEventRule addRule(const CameraRecord& camera, const QString& name, double createdAt)
    {
        CameraEventRule rule(QUuid::createUuid(), camera.id, QStringLiteral("motion"), name, at(createdAt));
        EXPECT_TRUE(catalog.upsertRule(rule));
        return rule;
    }
    CameraActionDefinition addAction(const QString& name, CameraActionKind kind = CameraActionKind::snapshot)
    {
        CameraActionDefinition action(QUuid::createUuid(), name, kind);
        EXPECT_TRUE(catalog.upsertAction(action));
        return action;
    }
    ToggleSwitch* switchNamed(const QString& name) const
    {
        for (auto* toggle : view->currentPage()->findChildren<ToggleSwitch*>()) {
            if (toggle->accessibleName() == name && toggle->isVisibleTo(view))
                return toggle;
        }
        return nullptr;
    }
    QString pageTitle() const
    {
        auto* header = view->currentPage()->findChild<WorkspacePageHeader*>();
        return header ? header->titleLabel()->text() : QString();
    }
};

// A page that reports edits when told, as the action editor will.
class EditingPage final : public HostedPage {
public:
    using HostedPage::HostedPage;
    bool hasUnsavedChanges() const override { return m_unsaved; }
    void setUnsaved(bool unsaved)
    {
        m_unsaved = unsaved;
        Q_EMIT unsavedChangesChanged(unsaved);
    }

private:
    bool m_unsaved = false;
};

} // namespace

TEST_F(AutomationWorkspaceTest, SidebarFromNineHundredAndOverviewColumnsAbove1040)
{
    show({899, 700});
    EXPECT_FALSE(view->isWide());
    EXPECT_TRUE(view->sectionBar()->isVisible());
    EXPECT_FALSE(view->sidebar()->isVisible());
    EXPECT_EQ(view->currentPage()->width(), 899);

    view->resize(900, 700);
    settle();
    EXPECT_TRUE(view->isWide());
    EXPECT_TRUE(view->sidebar()->isVisible());
    EXPECT_FALSE(view->sectionBar()->isVisible());
    EXPECT_EQ(view->currentPage()->width(), 682);

    const std::pair<int, bool> widths[]{{1040 + 218, false}, {1041 + 218, true}};
    for (const auto& [width, sideBySide] : widths) {
        view->resize(width, 700);
        settle();
        auto* overview = qobject_cast<AutomationOverviewSection*>(view->currentPage());
        ASSERT_TRUE(overview);
        EXPECT_EQ(overview->columnsSideBySide(), sideBySide) << width;
        EXPECT_LE(overview->findChild<QWidget*>(QStringLiteral("automation.sideColumn"))->width(),
                  sideBySide ? 310 : 2000);
    }
}

// The switch saves a copy of its rule: stored disabled, and the card keeps its place. Under the
// managed write lock nothing is written and the managed sentence shows.
TEST_F(AutomationWorkspaceTest, SwitchStoresTheRuleAndKeepsItsPlace)
{
    const CameraRecord door = addCamera(QStringLiteral("Porch camera"));
    addRule(door, QStringLiteral("Front door"), 100);
    addRule(door, QStringLiteral("Back yard"), 200);
    show();
    EXPECT_EQ(texts(QStringLiteral("automation.automationCard.title")), (QStringList{"Front door", "Back yard"}));

    ToggleSwitch* toggle = switchNamed(QStringLiteral("Enable Front door"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The stored bytes are the oracle: read straight from the defaults database.
    const auto storedEnabled = [this](const QString& name) -> std::optional<bool> {
        for (const auto& value : storedRules()) {
            if (value.toObject()[u"name"].toString() == name)
                return value.toObject()[u"enabled"].toBool();
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return storedEnabled(QStringLiteral("Front door")) == false; }));
    EXPECT_EQ(storedEnabled(QStringLiteral("Back yard")), true);
    settle();
    EXPECT_EQ(texts(QStringLiteral("automation.automationCard.title")), (QStringList{"Front door", "Back yard"}));
    EXPECT_FALSE(switchNamed(QStringLiteral("Enable Front door"))->isChecked());
    auto pills = view->currentPage()->findChildren<WorkspacePill*>(QStringLiteral("automation.automationCard.state"));
    ASSERT_EQ(pills.size(), 2);
    EXPECT_EQ(pills[0]->title(), QStringLiteral("Paused"));
    EXPECT_EQ(pills[1]->title(), QStringLiteral("Enabled"));
    EXPECT_EQ(view->currentPage()->findChild<WorkspacePill*>(QStringLiteral("automation.enabledPill"))->title(),
              QStringLiteral("1 enabled"));

    const QByteArray before = db->dataValue(sharedKey(QStringLiteral("automation.config.v1"))).value_or(QByteArray());
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    QTest::mouseClick(switchNamed(QStringLiteral("Enable Back yard")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitUntil([&] { return texts(QStringLiteral("automation.catalogError.text")).contains(StoreError::managedSpaceReadOnly().message()); }));
    EXPECT_EQ(db->dataValue(sharedKey(QStringLiteral("automation.config.v1"))).value_or(QByteArray()), before);
    EXPECT_TRUE(switchNamed(QStringLiteral("Enable Back yard"))->isChecked()) << "the stored value shows again";
}

TEST_F(AutomationWorkspaceTest, SectionsNavigateAndPagesStack)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    addCamera(QStringLiteral("Back Yard"));
    catalog.setMonitoring(porch.id, true);
    show();
    ASSERT_EQ(view->sidebar()->rows().size(), 4);
    EXPECT_EQ(view->sidebar()->rows()[2]->item().count, 2);

    // Cameras: search, then a card opens the camera's events page slot.
    QTest::mouseClick(view->sidebar()->rows()[2], Qt::LeftButton);
    settle();
    auto* cameras = qobject_cast<AutomationCamerasSection*>(view->currentPage());
    ASSERT_TRUE(cameras);
    EXPECT_EQ(texts(QStringLiteral("automation.cameraCard.name")), (QStringList{"Back Yard", "Porch"}));
    EXPECT_EQ(texts(QStringLiteral("automation.cameraCard.kind")), (QStringList{"RTSP URL", "RTSP URL"}));
    QLineEdit* field = cameras->searchField()->field();
    QTest::keyClicks(field, QStringLiteral("PORCH"));
    settle();
    EXPECT_EQ(cameras->searchField()->field(), field) << "the field is kept while the grid is redrawn";
    EXPECT_EQ(field->text(), QStringLiteral("PORCH"));
    EXPECT_EQ(view->currentPage(), cameras) << "typing redraws the grid only";
    ASSERT_EQ(cameras->cards().size(), 1);
    EXPECT_EQ(cameras->cards()[0]->findChild<WorkspacePill*>()->title(), QStringLiteral("Monitoring on"));
    QTest::mouseClick(static_cast<QAbstractButton*>(cameras->cards()[0]), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->currentPage()->objectName(), QStringLiteral("automation.cameraEvents"));
    EXPECT_EQ(pageTitle(), QStringLiteral("Porch"));
    EXPECT_EQ(view->model().search(), QStringLiteral("PORCH")) << "a push keeps the search";

    // The camera leaves the library: the page says so and Back returns to the section.
    finished(this->cameras.remove(porch));
    settle();
    EXPECT_EQ(pageTitle(), QStringLiteral("Camera unavailable"));
    auto* header = view->currentPage()->findChild<WorkspacePageHeader*>();
    ASSERT_TRUE(header->backButton());
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(qobject_cast<AutomationCamerasSection*>(view->currentPage()));

    // Another section and back: the search is empty again.
    QTest::mouseClick(view->sidebar()->rows()[1], Qt::LeftButton);
    settle();
    auto* actions = qobject_cast<ActionsLibrarySection*>(view->currentPage());
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->cards().size(), 4) << "an empty library shows a card per kind";
    EXPECT_EQ(texts(QStringLiteral("automation.actionCard.name")),
              (QStringList{"Save snapshot", "Save recording", "Call URL", "Speak text"}));
    QTest::mouseClick(static_cast<QAbstractButton*>(actions->cards()[2]), Qt::LeftButton);
    settle();
    ASSERT_EQ(view->model().path().size(), 1);
    const auto& opened = std::get<CameraActionDefinition>(view->model().path().last());
    EXPECT_EQ(opened.kind, CameraActionKind::url);
    EXPECT_TRUE(opened.name.isEmpty());
    EXPECT_TRUE(catalog.actions().isEmpty()) << "nothing is saved before the editor saves";
    EXPECT_EQ(view->currentPage()->objectName(), QStringLiteral("automation.actionEditor"));
}

TEST_F(AutomationWorkspaceTest, GuardAsksBeforeLeavingAnEditedPage)
{
    QPointer<EditingPage> editing;
    CameraAutomationView::Options options;
    options.pushedPage = [&](const AutomationDestination&, const CameraRecord*, const AutomationPageCallbacks&,
                             const AutomationSectionContext&) -> HostedPage* {
        editing = new EditingPage;
        return editing;
    };
    show({1320, 900}, options);
    view->model().select(WorkspaceSection::actions);
    settle();
    QTest::mouseClick(view->currentPage()->findChild<QAbstractButton*>(QStringLiteral("automation.newAction")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(editing);
    EXPECT_EQ(std::get<CameraActionDefinition>(view->model().path().last()).kind, CameraActionKind::speech);
    editing->setUnsaved(true);
    EXPECT_TRUE(view->hasUnsavedChanges());

    QTest::mouseClick(view->sidebar()->rows()[0], Qt::LeftButton);
    settle();
    QMessageBox* alert = view->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Discard unsaved changes?"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Your saved automations will stay as they are."));
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Keep Editing"));
    EXPECT_EQ(alert->icon(), QMessageBox::NoIcon) << "the design kit's alert";
    EXPECT_TRUE(DesignAlert::isDestructive(*alert->findChild<QPushButton*>(QStringLiteral("automation.discardChanges"))));
    alert->defaultButton()->click();
    settle();
    EXPECT_EQ(view->model().section(), WorkspaceSection::actions);
    EXPECT_EQ(view->currentPage(), editing.data());
    EXPECT_TRUE(view->hasUnsavedChanges());

    QTest::mouseClick(view->sidebar()->rows()[0], Qt::LeftButton);
    settle();
    ASSERT_TRUE(view->alert());
    view->alert()->findChild<QPushButton*>(QStringLiteral("automation.discardChanges"))->click();
    settle();
    EXPECT_EQ(view->model().section(), WorkspaceSection::overview);
    EXPECT_TRUE(view->model().path().isEmpty());
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_TRUE(qobject_cast<AutomationOverviewSection*>(view->currentPage()));
}

TEST_F(AutomationWorkspaceTest, DeletingAnActionAsksWithItsAssignments)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    const auto rule = addRule(porch, QStringLiteral("Motion"), 100);
    const auto chime = addAction(QStringLiteral("Chime"), CameraActionKind::speech);
    const auto notify = addAction(QStringLiteral("Notify"), CameraActionKind::url);
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, chime.id)));
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), rule.id, notify.id)));
    show();
    view->model().select(WorkspaceSection::actions);
    settle();
    EXPECT_EQ(texts(QStringLiteral("automation.actionCard.uses")), (QStringList{"1 use", "1 use"}));
    EXPECT_EQ(texts(QStringLiteral("automation.actionCard.timeout")), (QStringList{"No timeout", "No timeout"}));

    view->model().requestDeletion(chime);
    settle();
    ASSERT_TRUE(view->alert());
    EXPECT_EQ(view->alert()->text(), QStringLiteral("Delete action?"));
    EXPECT_EQ(view->alert()->informativeText(), QStringLiteral("Delete Chime and its 1 assignments?"));
    EXPECT_EQ(view->alert()->defaultButton(), view->alert()->button(QMessageBox::Cancel));
    EXPECT_EQ(view->alert()->icon(), QMessageBox::NoIcon) << "the design kit's alert";
    EXPECT_TRUE(DesignAlert::isDestructive(*view->alert()->findChild<QPushButton*>(QStringLiteral("automation.confirmDelete"))));
    view->alert()->findChild<QPushButton*>(QStringLiteral("automation.confirmDelete"))->click();
    ASSERT_TRUE(waitUntil([&] { return catalog.actions().size() == 1; }));
    EXPECT_EQ(catalog.assignments().size(), 1);
    settle();
    EXPECT_EQ(texts(QStringLiteral("automation.actionCard.name")), QStringList{"Notify"});
    EXPECT_EQ(view->sidebar()->rows()[1]->item().count, 1);
}

// A rule whose camera left the library can no longer be edited: its card offers to delete it,
// after asking, and the rules of cameras still there keep their editor.
TEST_F(AutomationWorkspaceTest, ARemovedCamerasAutomationCanBeDeletedFromItsCard)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    CameraRecord gone = rtspCamera(QStringLiteral("Gone"));
    addRule(porch, QStringLiteral("Front door"), 100);
    const auto orphan = addRule(gone, QStringLiteral("Back yard"), 200);
    const auto chime = addAction(QStringLiteral("Chime"), CameraActionKind::speech);
    ASSERT_TRUE(catalog.upsertAssignment(CameraActionAssignment(QUuid::createUuid(), orphan.id, chime.id)));
    show();
    const auto cards = view->currentPage()->findChildren<QWidget*>(QStringLiteral("automation.automationCard"));
    ASSERT_EQ(cards.size(), 2);
    const auto shownButton = [](QWidget* card, const QString& name) -> QPushButton* {
        auto* button = card->findChild<QPushButton*>(name);
        return button && button->isVisibleTo(card) ? button : nullptr;
    };
    EXPECT_TRUE(shownButton(cards[0], QStringLiteral("automation.automationCard.edit")));
    EXPECT_FALSE(shownButton(cards[0], QStringLiteral("automation.automationCard.delete")));
    EXPECT_FALSE(shownButton(cards[1], QStringLiteral("automation.automationCard.edit")));
    auto* remove = shownButton(cards[1], QStringLiteral("automation.automationCard.delete"));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete Back yard"));

    auto* overview = qobject_cast<AutomationOverviewSection*>(view->currentPage());
    ASSERT_TRUE(overview);
    for (const bool confirm : {false, true}) {
        QTest::mouseClick(remove, Qt::LeftButton);
        settle();
        QMessageBox* alert = overview->alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), QStringLiteral("Delete automation?"));
        EXPECT_EQ(alert->defaultButton(), alert->button(QMessageBox::Cancel));
        if (!confirm) {
            QTest::keyClick(alert, Qt::Key_Escape);
            settle();
            EXPECT_EQ(catalog.rules().size(), 2) << "Cancel keeps it";
            continue;
        }
        alert->findChild<QPushButton*>(QStringLiteral("automation.overview.confirmDelete"))->click();
    }
    ASSERT_TRUE(waitUntil([&] { return catalog.rules().size() == 1; }));
    EXPECT_EQ(catalog.rules().first().name, QStringLiteral("Front door"));
    EXPECT_TRUE(catalog.assignments().isEmpty()) << "its assignments go with it";
    EXPECT_EQ(catalog.actions().size(), 1) << "the action stays";
    settle();
    EXPECT_EQ(texts(QStringLiteral("automation.automationCard.title")), QStringList{"Front door"});
}
