#include "OrlentisAutomation/AutomationWorkspaceModel.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

CameraActionDefinition action(const QString& name)
{
    return CameraActionDefinition(QUuid::createUuid(), name, CameraActionKind::snapshot);
}

CameraEventRule rule()
{
    return CameraEventRule(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("motion"), QStringLiteral("Motion"));
}

// A model with two pages pushed over the actions section and a search text.
struct Stacked {
    AutomationWorkspaceModel model;
    Stacked()
    {
        model.select(WorkspaceSection::actions);
        model.setSearch(QStringLiteral("front"));
        model.navigate(AutomationDestination(action(QStringLiteral("Chime"))));
        model.navigate(AutomationDestination(rule()));
    }
};

} // namespace

TEST(AutomationWorkspaceModel, LayoutWidths)
{
    struct Case {
        int width;
        bool sidebar;
        int content;
    };
    for (const Case c : {Case{899, false, 899}, Case{900, true, 682}, Case{1258, true, 1040}, Case{1259, true, 1041}}) {
        EXPECT_EQ(AutomationWorkspaceModel::showsSidebar(c.width), c.sidebar) << c.width;
        EXPECT_EQ(AutomationWorkspaceModel::contentWidth(c.width), c.content) << c.width;
    }
    EXPECT_FALSE(AutomationWorkspaceModel::overviewSideBySide(1040));
    EXPECT_TRUE(AutomationWorkspaceModel::overviewSideBySide(1041));
}

TEST(AutomationWorkspaceModel, NavigatesAtOnceWithoutEdits)
{
    Stacked s;
    EXPECT_EQ(s.model.path().size(), 2);
    EXPECT_EQ(s.model.search(), QStringLiteral("front")) << "pushes keep the search text";
    s.model.goBack();
    EXPECT_EQ(s.model.path().size(), 1);
    EXPECT_EQ(s.model.search(), QStringLiteral("front"));

    // Choosing the section already shown returns to its page and clears the search.
    s.model.select(WorkspaceSection::actions);
    EXPECT_EQ(s.model.section(), WorkspaceSection::actions);
    EXPECT_TRUE(s.model.path().isEmpty());
    EXPECT_TRUE(s.model.search().isEmpty());
    EXPECT_FALSE(s.model.pendingNavigation());

    s.model.setUnsavedChanges(true);
    s.model.goBack();
    EXPECT_FALSE(s.model.unsavedChanges()) << "going back on an empty stack still clears the report";
}

// While a page reports edits, every section choice and push waits for the answer; going back never asks.
TEST(AutomationWorkspaceModel, GuardHoldsNavigationBack)
{
    const NavigationIntent intents[]{NavigationIntent(WorkspaceSection::overview),
                                     NavigationIntent(WorkspaceSection::actions),
                                     NavigationIntent(AutomationDestination(CameraDestination{QUuid::createUuid()}))};
    for (const NavigationIntent& intent : intents) {
        // Keep Editing: nothing moves.
        Stacked kept;
        kept.model.setUnsavedChanges(true);
        kept.model.navigate(intent);
        ASSERT_TRUE(kept.model.pendingNavigation());
        EXPECT_EQ(kept.model.path().size(), 2);
        kept.model.keepEditing();
        EXPECT_FALSE(kept.model.pendingNavigation());
        EXPECT_EQ(kept.model.section(), WorkspaceSection::actions);
        EXPECT_EQ(kept.model.path().size(), 2);
        EXPECT_EQ(kept.model.search(), QStringLiteral("front"));
        EXPECT_TRUE(kept.model.unsavedChanges());

        // Discard Changes: the held navigation runs and the report is cleared.
        Stacked discarded;
        discarded.model.setUnsavedChanges(true);
        discarded.model.navigate(intent);
        discarded.model.discardChanges();
        EXPECT_FALSE(discarded.model.pendingNavigation());
        EXPECT_FALSE(discarded.model.unsavedChanges());
        if (std::holds_alternative<WorkspaceSection>(intent)) {
            EXPECT_EQ(discarded.model.section(), std::get<WorkspaceSection>(intent));
            EXPECT_TRUE(discarded.model.path().isEmpty());
            EXPECT_TRUE(discarded.model.search().isEmpty());
        } else {
            EXPECT_EQ(discarded.model.path().size(), 3);
            EXPECT_EQ(discarded.model.path().last(), std::get<AutomationDestination>(intent));
        }
    }

    Stacked back;
    back.model.setUnsavedChanges(true);
    back.model.goBack();
    EXPECT_FALSE(back.model.pendingNavigation());
    EXPECT_EQ(back.model.path().size(), 1);
    EXPECT_FALSE(back.model.unsavedChanges());
}

TEST(AutomationWorkspaceModel, DeletionAsksThenDeletesTheCopyItWasGiven)
{
    AutomationWorkspaceModel model;
    QList<CameraActionDefinition> deleted;
    model.deleteAction = [&](const CameraActionDefinition& a) { deleted.append(a); };
    const auto chime = action(QStringLiteral("Chime"));
    model.requestDeletion(chime);
    EXPECT_EQ(model.actionPendingDeletion(), chime);
    model.cancelDeletion();
    EXPECT_FALSE(model.actionPendingDeletion());
    EXPECT_TRUE(deleted.isEmpty());
    model.requestDeletion(chime);
    model.confirmDeletion();
    EXPECT_FALSE(model.actionPendingDeletion());
    EXPECT_EQ(deleted, QList{chime});

    const QUuid rule = QUuid::createUuid();
    const auto other = action(QStringLiteral("Other"));
    EXPECT_EQ(AutomationWorkspaceModel::deleteMessage(chime, {}), QStringLiteral("Delete Chime and its 0 assignments?"));
    const QList<CameraActionAssignment> one{CameraActionAssignment(QUuid::createUuid(), rule, chime.id),
                                            CameraActionAssignment(QUuid::createUuid(), rule, other.id)};
    EXPECT_EQ(AutomationWorkspaceModel::deleteMessage(chime, one), QStringLiteral("Delete Chime and its 1 assignments?"));
}

TEST(AutomationWorkspaceModel, NavigationEntriesCountRulesActionsAndCameras)
{
    const auto entries = AutomationWorkspaceModel::navigationEntries(3, 0, 12);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].title, QStringLiteral("Overview"));
    EXPECT_EQ(entries[0].symbol, QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(entries[0].count, 3);
    EXPECT_EQ(entries[1].title, QStringLiteral("Actions"));
    EXPECT_EQ(entries[1].count, 0);
    EXPECT_EQ(entries[2].title, QStringLiteral("Camera Events"));
    EXPECT_EQ(entries[2].symbol, QStringLiteral("video"));
    EXPECT_EQ(entries[2].count, 12);
    EXPECT_EQ(entries[3].title, QStringLiteral("Activity"));
    EXPECT_FALSE(entries[3].count);
}
