#include "OrlentisAutomation/ActionEditorModel.h"

#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

class ActionEditorModelTest : public CatalogFixture {
protected:
    std::unique_ptr<ActionEditorModel> open(const CameraActionDefinition& action)
    {
        return std::make_unique<ActionEditorModel>(&catalog, QList<CameraRecord>{}, action, [this] { ++closes; });
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    CameraAutomationCatalog catalog{spaceStore()};
    int closes = 0;
};

CameraActionDefinition webhook()
{
    CameraActionDefinition action(QUuid::createUuid(), QStringLiteral("Notify"), CameraActionKind::url);
    action.requestURL = QStringLiteral("https://hooks.example.net/e");
    action.requestHeaders = {{QStringLiteral("X-Token"), QStringLiteral(" abc")}};
    return action;
}

} // namespace

// The working copy against what the editor received: edits undone and header rows compared by
// name and value, in order.
TEST_F(ActionEditorModelTest, UnsavedChangesFollowTheWorkingCopy)
{
    CameraActionDefinition stored = webhook();
    stored.requestHeaders = {{QStringLiteral("b"), QStringLiteral("2")}, {QStringLiteral("A"), QStringLiteral("1")},
                             {QStringLiteral("a"), QStringLiteral("3")}};
    auto model = open(stored);
    QStringList names;
    for (const auto& row : model->headers())
        names.append(row.name);
    EXPECT_EQ(names, (QStringList{"A", "a", "b"}));
    EXPECT_EQ(model->title(), QStringLiteral("Create an action"));
    EXPECT_TRUE(model->showingTypeChoices());

    model->edit([](auto& a) { a.name += u'x'; });
    EXPECT_TRUE(model->hasUnsavedChanges());
    model->edit([](auto& a) { a.name.chop(1); });
    EXPECT_FALSE(model->hasUnsavedChanges());

    const ActionHeaderEntry first = model->headers().first();
    model->setHeaderValue(first.id, QStringLiteral("changed"));
    model->setHeaderValue(first.id, first.value);
    EXPECT_FALSE(model->hasUnsavedChanges());
    model->removeHeader(first.id);
    model->addHeader();
    model->setHeaderName(model->headers().last().id, first.name);
    model->setHeaderValue(model->headers().last().id, first.value);
    EXPECT_TRUE(model->hasUnsavedChanges()) << "moving a row to the end is a change";

    model->cancel();
    EXPECT_TRUE(model->showingDiscardConfirmation());
    model->keepEditing();
    EXPECT_EQ(closes, 0);
    model->cancel();
    model->discardChanges();
    EXPECT_EQ(closes, 1);
}

// A new action saves trimmed, with trimmed header names (the later row wins) and closes once.
TEST_F(ActionEditorModelTest, SaveStoresTheTrimmedCopyAndClosesOnce)
{
    CameraActionDefinition action(QUuid::createUuid(), QString(), CameraActionKind::speech);
    auto model = open(action);
    model->edit([](auto& a) { a.name = QStringLiteral("  Announce  "); });
    model->addHeader();
    model->setHeaderName(model->headers()[0].id, QStringLiteral(" X-Token "));
    model->setHeaderValue(model->headers()[0].id, QStringLiteral("first"));
    model->addHeader();
    model->setHeaderName(model->headers()[1].id, QStringLiteral("X-Token"));
    model->setHeaderValue(model->headers()[1].id, QStringLiteral(" later"));
    model->save();
    EXPECT_TRUE(model->isSaving());
    EXPECT_EQ(model->saveTitle(), QStringLiteral("Saving\u2026"));
    model->save();
    settle();
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(catalog.actions().size(), 1);
    EXPECT_EQ(catalog.actions()[0].name, QStringLiteral("Announce"));
    EXPECT_EQ(catalog.actions()[0].requestHeaders, (std::map<QString, QString>{{"X-Token", " later"}}));
    model->cancel();
    model->discardChanges();
    EXPECT_EQ(closes, 1) << "the close runs once";
}

// Under the managed write lock the edit is refused: the editor stays open with the sentence and
// its working copy, whatever the catalog's last error says.
TEST_F(ActionEditorModelTest, RefusedSaveKeepsTheEditorOpen)
{
    auto model = open(webhook());
    model->edit([](auto& a) { a.name = QStringLiteral("Renamed"); });
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    model->save();
    settle();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(model->isSaving());
    EXPECT_EQ(model->error(), StoreError::managedSpaceReadOnly().message());
    EXPECT_TRUE(catalog.lastErrorMessage().isEmpty());
    EXPECT_TRUE(model->hasUnsavedChanges());
    EXPECT_TRUE(catalog.actions().isEmpty());
}

// Back and Discard while a save is queued: the editor closes once and the late save is dropped.
TEST_F(ActionEditorModelTest, LateSaveAfterDiscardIsDropped)
{
    auto model = open(webhook());
    model->edit([](auto& a) { a.name = QStringLiteral("Renamed"); });
    model->save();
    model->cancel();
    model->discardChanges();
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(catalog.actions().isEmpty());
}

// Previews: the example event by default; a broken reference shows the renderer's message; a
// body outside JSON strings shows the JSON message and no preview.
TEST_F(ActionEditorModelTest, PreviewsAgainstTheExampleEvent)
{
    auto model = open(webhook());
    model->edit([](auto& a) {
        a.requestURL = QStringLiteral("https://hooks.example.net/e?plate={{event.payload.plate.text}}");
        a.speechText = QStringLiteral("Plate {{event.payload.plate.text}}");
    });
    EXPECT_EQ(model->urlPreview(), QStringLiteral("https://hooks.example.net/e?plate=EXAMPLE123"));
    EXPECT_EQ(model->urlWarning(), std::nullopt);
    EXPECT_EQ(model->speechPreview(), QStringLiteral("Plate EXAMPLE123"));
    EXPECT_EQ(model->bodyPreview(), QStringLiteral("The complete event will be sent."));
    EXPECT_EQ(model->bodyError(), std::nullopt);

    model->edit([](auto& a) {
        a.requestURL = QStringLiteral("https://hooks.example.net/e?v={{camera.name");
        a.requestBodyTemplate = QStringLiteral("{\"plate\": {{event.payload.plate.text}}}");
    });
    EXPECT_EQ(model->urlPreview(), std::nullopt);
    EXPECT_TRUE(model->urlWarning());
    EXPECT_EQ(model->validationMessage(), QStringLiteral("Enter valid JSON. Templates must be inside string values."));
    EXPECT_EQ(model->bodyPreview(), std::nullopt);
    EXPECT_EQ(model->bodyError(), QStringLiteral("Enter valid JSON. Templates must be inside string values."));

    model->edit([](auto& a) { a.requestBodyTemplate = QStringLiteral("{\"plate\": \"{{event.payload.plate.text}}\"}"); });
    EXPECT_EQ(model->bodyPreview(), QStringLiteral("{\"plate\":\"EXAMPLE123\"}"));
    EXPECT_EQ(model->validationMessage(), std::nullopt) << "the broken query reference does not block saving";

    model->setShowingAdvanced(true);
    model->selectKind(CameraActionKind::recording);
    EXPECT_FALSE(model->showingAdvanced());
    EXPECT_TRUE(model->showingTypeChoices()) << "a new action keeps its choices open";
}
