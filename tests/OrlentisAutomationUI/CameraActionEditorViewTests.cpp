#include "AutomationUITestSupport.h"
#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/ActionTemplateEditor.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisAutomationUI/CameraActionEditorView.h"

#include "OrlentisAutomation/ActionTemplateFields.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePageHeader.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSlider>
#include <QTest>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// The stored actions as Python's sqlite3 reads them from the defaults database: an oracle
// independent of the catalog's own decoding.
QJsonArray pythonStoredActions(const QString& databasePath, const QString& key)
{
    const QString script = QStringLiteral(
        "import sqlite3, sys, json\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "row = db.execute('SELECT value FROM defaults WHERE key = ?', (sys.argv[2],)).fetchone()\n"
        "print(json.dumps(json.loads(bytes(row[0]))['actions'] if row else []))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, databasePath, key});
    python.waitForFinished();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

class CameraActionEditorTest : public AutomationWorkspaceFixture {
protected:
    CameraActionEditorView* editor() const { return qobject_cast<CameraActionEditorView*>(view->currentPage()); }
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        for (T* widget : view->currentPage()->findChildren<T*>(name)) {
            if (widget->isVisibleTo(view))
                return widget;
        }
        return nullptr;
    }
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void type(const QString& name, const QString& text)
    {
        auto* field = find<QLineEdit>(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }
    QJsonArray stored() const { return pythonStoredActions(db->path(), sharedKey(QStringLiteral("automation.config.v1"))); }
    QString pageTitle() const { return view->currentPage()->findChild<WorkspacePageHeader*>()->titleLabel()->text(); }
};

} // namespace

// "New action" → Call URL with {{camera.name}} in the query and a header → the preview shows the
// rendered address → Save stores the trimmed name and the header as typed; reopening and saving
// again replaces the action in place with the next revision.
TEST_F(CameraActionEditorTest, CreatesAndEditsAnHttpAction)
{
    show();
    view->model().select(WorkspaceSection::actions);
    settle();
    click(QStringLiteral("automation.newAction"));
    ASSERT_TRUE(editor());
    EXPECT_EQ(pageTitle(), QStringLiteral("Create an action"));
    EXPECT_FALSE(find(QStringLiteral("actionEditor.typeDone"))) << "a new action has no Done";
    click(QStringLiteral("actionEditor.kind.url"));
    EXPECT_TRUE(find(QStringLiteral("actionEditor.typeChoices"))) << "the choices stay open for a new action";
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("actionEditor.save"))->isEnabled());

    type(QStringLiteral("actionEditor.name"), QStringLiteral("  Notify hub  "));
    EXPECT_TRUE(view->hasUnsavedChanges());
    EXPECT_TRUE(find(QStringLiteral("actionEditor.unsavedBar")));
    type(QStringLiteral("actionEditor.url"), QStringLiteral("http://127.0.0.1:8099/hook?camera={{camera.name}}"));
    auto* preview = find<DesignLabel>(QStringLiteral("actionEditor.urlPreview"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->text(), QStringLiteral("http://127.0.0.1:8099/hook?camera=Front%20Gate"));

    click(QStringLiteral("actionEditor.advanced"));
    click(QStringLiteral("actionEditor.addHeader"));
    type(QStringLiteral("actionEditor.headerName"), QStringLiteral("X-Token"));
    auto* value = find<QLineEdit>(QStringLiteral("actionEditor.headerValue"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->echoMode(), QLineEdit::Password);
    type(QStringLiteral("actionEditor.headerValue"), QStringLiteral(" abc"));
    click(QStringLiteral("actionEditor.save"));
    ASSERT_TRUE(waitUntil([&] { return !editor(); }));
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_TRUE(view->model().path().isEmpty());

    QJsonArray actions = stored();
    ASSERT_EQ(actions.size(), 1);
    QJsonObject saved = actions[0].toObject();
    EXPECT_EQ(saved[u"name"].toString(), QStringLiteral("Notify hub"));
    EXPECT_EQ(saved[u"requestHeaders"].toObject(), (QJsonObject{{"X-Token", " abc"}}));
    EXPECT_EQ(saved[u"requestURL"].toString(), QStringLiteral("http://127.0.0.1:8099/hook?camera={{camera.name}}"));
    EXPECT_EQ(saved[u"revision"].toInt(), 1);

    view->model().navigate(AutomationDestination(catalog.actions().first()));
    settle();
    ASSERT_TRUE(editor());
    EXPECT_EQ(pageTitle(), QStringLiteral("Edit action"));
    EXPECT_TRUE(find(QStringLiteral("actionEditor.typeCard")));
    auto* name = find<QLineEdit>(QStringLiteral("actionEditor.name"));
    name->selectAll();
    type(QStringLiteral("actionEditor.name"), QStringLiteral("Hub"));
    click(QStringLiteral("actionEditor.barSave"));
    ASSERT_TRUE(waitUntil([&] { return !editor(); }));
    actions = stored();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].toObject()[u"id"], saved[u"id"]);
    EXPECT_EQ(actions[0].toObject()[u"name"].toString(), QStringLiteral("Hub"));
    EXPECT_EQ(actions[0].toObject()[u"revision"].toInt(), 2);
}

// Exact stored durations survive opening and saving: setting the controls from the action writes
// nothing back, and neither does filling the pickers.
TEST_F(CameraActionEditorTest, StoredValuesSurviveOpenAndSave)
{
    CameraActionDefinition clip(QUuid::createUuid(), QStringLiteral("Driveway"), CameraActionKind::recording);
    clip.repeatTimeoutSeconds = 100;
    clip.recordingDurationSeconds = 100;
    ASSERT_TRUE(catalog.upsertAction(clip));
    show();
    view->model().navigate(AutomationDestination(clip));
    settle();
    ASSERT_TRUE(editor());
    EXPECT_FALSE(view->hasUnsavedChanges());
    auto* repeat = find<ActionDurationControl>(QStringLiteral("actionEditor.repeatTimeout"));
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->valueText(), QStringLiteral("100 seconds"));
    EXPECT_EQ(repeat->ladder().offeredValues()[repeat->slider()->value()], 120) << "shown at the nearest preset";
    click(QStringLiteral("actionEditor.changeType"));
    click(QStringLiteral("actionEditor.kind.speech"));
    EXPECT_TRUE(find(QStringLiteral("actionEditor.typeCard"))) << "a stored action closes its choices";
    click(QStringLiteral("actionEditor.advanced"));
    auto* volume = find<QSlider>(QStringLiteral("actionEditor.volume"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(find<DesignLabel>(QStringLiteral("actionEditor.volumeText"))->text(), QStringLiteral("100%"));
    click(QStringLiteral("actionEditor.changeType"));
    click(QStringLiteral("actionEditor.kind.recording"));
    EXPECT_FALSE(view->hasUnsavedChanges()) << "back to what was opened";
    type(QStringLiteral("actionEditor.name"), QStringLiteral(" clip"));
    click(QStringLiteral("actionEditor.save"));
    ASSERT_TRUE(waitUntil([&] { return !editor(); }));
    const QJsonObject saved = stored()[0].toObject();
    EXPECT_EQ(saved[u"repeatTimeoutSeconds"].toInt(), 100);
    EXPECT_EQ(saved[u"recordingDurationSeconds"].toInt(), 100);
    EXPECT_EQ(saved[u"speechVolume"].toDouble(), 1.0);
    EXPECT_EQ(saved[u"name"].toString(), QStringLiteral("Driveway clip"));
}

// The voices are listed once per editor, however often the form is built again: listing them
// walks every locale of the speech engine.
TEST_F(CameraActionEditorTest, ListsTheVoicesOncePerEditor)
{
    CameraActionDefinition speech(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    ActionEditorModel model(&catalog, {}, speech, {});
    int listings = 0;
    ActionEditorForm form(&model, [&] {
        ++listings;
        return QList<SpeechVoiceOptions::Voice>{};
    });
    form.resize(900, 700);
    form.show();
    settle();
    const auto press = [&](const QString& name) {
        auto* button = form.findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
        settle();
    };
    press(QStringLiteral("actionEditor.advanced"));
    ASSERT_TRUE(form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice")));
    model.selectKind(CameraActionKind::url);
    settle();
    model.selectKind(CameraActionKind::speech);
    settle();
    if (!form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice")))
        press(QStringLiteral("actionEditor.advanced"));
    ASSERT_TRUE(form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice")));
    EXPECT_EQ(listings, 1);
}

// Under the managed write lock the save is refused: the editor stays open with the sentence, the
// bar stays, and the stored bytes do not change. Discarding then closes once.
TEST_F(CameraActionEditorTest, RefusedSaveStaysOpen)
{
    CameraActionDefinition shot(QUuid::createUuid(), QStringLiteral("Snapshot"), CameraActionKind::snapshot);
    ASSERT_TRUE(catalog.upsertAction(shot));
    show();
    view->model().select(WorkspaceSection::actions);
    settle();
    view->model().navigate(AutomationDestination(shot));
    settle();
    type(QStringLiteral("actionEditor.name"), QStringLiteral(" 2"));
    const QString key = sharedKey(QStringLiteral("automation.config.v1"));
    const QByteArray before = db->dataValue(key).value_or(QByteArray());
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    click(QStringLiteral("actionEditor.save"));
    settle();
    ASSERT_TRUE(editor());
    auto* error = find<DesignLabel>(QStringLiteral("actionEditor.error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), StoreError::managedSpaceReadOnly().message());
    EXPECT_TRUE(find(QStringLiteral("actionEditor.unsavedBar")));
    EXPECT_EQ(db->dataValue(key).value_or(QByteArray()), before);
    EXPECT_EQ(stored()[0].toObject()[u"name"].toString(), QStringLiteral("Snapshot"));

    click(QStringLiteral("actionEditor.cancel"));
    auto* alert = editor()->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Discard action changes?"));
    QTest::mouseClick(alert->findChild<QAbstractButton*>(QStringLiteral("actionEditor.discardChanges")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !editor(); }));
    settle();
    EXPECT_EQ(view->model().section(), WorkspaceSection::actions) << "one page popped, the section shows";
}

// The template editor inserts at the caret the user placed, else at the end; the body panel
// reports a reference outside a JSON string.
TEST_F(CameraActionEditorTest, TemplateEditingAndBodyErrors)
{
    CameraActionDefinition hook(QUuid::createUuid(), QStringLiteral("Hook"), CameraActionKind::url);
    hook.requestURL = QStringLiteral("https://hooks.example.net/e");
    ASSERT_TRUE(catalog.upsertAction(hook));
    show();
    view->model().navigate(AutomationDestination(hook));
    settle();
    auto* body = find<ActionTemplateEditor>(QStringLiteral("actionEditor.body"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->preview()->text(), QStringLiteral("The complete event will be sent."));
    body->insertField(QStringLiteral("camera.name"));
    settle();
    EXPECT_EQ(body->text(), QStringLiteral("{{camera.name}}")) << "no caret placed yet: appended";
    EXPECT_EQ(body->previewError()->text(), QStringLiteral("Enter valid JSON. Templates must be inside string values."));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("actionEditor.save"))->isEnabled());

    body->editor()->setFocus();
    body->editor()->selectAll();
    QTest::keyClicks(body->editor(), QStringLiteral("{\"who\": \"\"}"));
    QTextCursor cursor = body->editor()->textCursor();
    cursor.setPosition(9);
    body->editor()->setTextCursor(cursor);
    QTest::mouseClick(body->fieldsToggle(), Qt::LeftButton);
    settle();
    ASSERT_EQ(body->chips().size(), int(ActionTemplateFields::visibleFields(editor()->model()->previewFields(), {}).size()));
    QTest::keyClicks(body->searchField(), QStringLiteral("CAMERA"));
    settle();
    const QStringList matching = ActionTemplateFields::visibleFields(editor()->model()->previewFields(), QStringLiteral("CAMERA"));
    ASSERT_EQ(body->chips().size(), matching.size());
    const qsizetype nameChip = matching.indexOf(QStringLiteral("camera.name"));
    ASSERT_GE(nameChip, 0);
    EXPECT_EQ(body->chips()[nameChip]->accessibleName(), QStringLiteral("Insert Camera name"));
    // The field's name over its path, each on one line; a narrow chip shortens them and its
    // tooltip keeps the whole path.
    EXPECT_EQ(body->chips()[nameChip]->shownLabel(), QStringLiteral("Camera name"));
    EXPECT_EQ(body->chips()[nameChip]->shownPath(), QStringLiteral("camera.name"));
    {
        const QString longPath = QStringLiteral("event.native.data.VideoAnalyticsConfigurationToken");
        ActionFieldChip narrow(QStringLiteral("Video Analytics Configuration Token"), longPath);
        narrow.resize(narrow.minimumSizeHint());
        EXPECT_EQ(narrow.height(), narrow.sizeHint().height()) << "two lines tall, never cut";
        EXPECT_NE(narrow.shownPath(), longPath);
        EXPECT_TRUE(narrow.shownPath().startsWith(QStringLiteral("event.")));
        EXPECT_EQ(narrow.toolTip(), plainToolTip(longPath));
    }
    QTest::mouseClick(body->chips()[nameChip], Qt::LeftButton);
    settle();
    EXPECT_EQ(body->text(), QStringLiteral("{\"who\": \"{{camera.name}}\"}"));
    EXPECT_EQ(body->preview()->text(), QStringLiteral("{\"who\":\"Front Gate\"}"));
    EXPECT_FALSE(body->previewError()->isVisibleTo(view));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("actionEditor.save"))->isEnabled());

    auto* method = find<QComboBox>(QStringLiteral("actionEditor.method"));
    method->setCurrentText(QStringLiteral("GET"));
    Q_EMIT method->activated(method->currentIndex());
    settle();
    settle();
    EXPECT_FALSE(find(QStringLiteral("actionEditor.body"))) << "GET shows the preview event panel";
    EXPECT_TRUE(find(QStringLiteral("actionEditor.sample")));
}
