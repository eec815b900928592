#include "AutomationUITestSupport.h"
#include "OrlentisAutomationUI/ActionDurationControl.h"
#include "OrlentisAutomationUI/ActionTemplateEditor.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisAutomationUI/CameraActionEditorView.h"

#include "OrlentisAutomation/ActionTemplateFields.h"

#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePageHeader.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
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

// A control as a failure message names it.
std::string controlName(const QWidget* widget)
{
    return widget ? (QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName()).toStdString()
                  : std::string("nothing");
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

// Listing the voices takes the speech service seconds: the picker shows at once, saying the voices
// are loading, and takes them in place when they come. The editor only asks (once, however often
// the form is built again); the list comes later, from elsewhere.
TEST_F(CameraActionEditorTest, ShowsTheVoicePickerAtOnceWhileTheVoicesLoad)
{
    CameraActionDefinition speech(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    speech.voiceIdentifier = QStringLiteral("speechd:de_DE:Anna");
    ActionEditorModel model(&catalog, {}, speech, {});
    int asked = 0;
    std::function<void(const ActionEditorForm::VoiceListing&)> answer;
    ActionEditorForm form(&model, [&](QObject*, std::function<void(const ActionEditorForm::VoiceListing&)> ready) {
        ++asked;
        answer = std::move(ready);
    });
    form.resize(900, 700);
    form.show();
    settle();
    EXPECT_EQ(asked, 1) << "asked for as soon as a speech action shows";
    const auto press = [&](const QString& name) {
        auto* button = form.findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name.toStdString();
        button->click();
        settle();
    };
    press(QStringLiteral("actionEditor.advanced"));
    const QPointer<QComboBox> voice = form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice"));
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->isVisibleTo(&form));
    EXPECT_FALSE(voice->isEnabled());
    EXPECT_EQ(voice->count(), 1);
    EXPECT_EQ(voice->currentText(), QStringLiteral("Loading voices\u2026"));
    EXPECT_FALSE(voice->accessibleDescription().isEmpty());
    ASSERT_TRUE(form.findChild<QSlider*>(QStringLiteral("actionEditor.volume"))->isEnabled()) << "the volume waits for nothing";

    answer(QList<SpeechVoiceOptions::Voice>{
        {QStringLiteral("speechd:en_US:Bob"), QStringLiteral("Bob"), QStringLiteral("en-US")},
        {QStringLiteral("speechd:de_DE:Anna"), QStringLiteral("Anna"), QStringLiteral("de")}});
    ASSERT_TRUE(voice) << "the picker takes the voices in place";
    EXPECT_TRUE(voice->isEnabled());
    QStringList titles;
    for (int i = 0; i < voice->count(); ++i)
        titles.append(voice->itemText(i));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("System default"), QStringLiteral("Anna (de)"), QStringLiteral("Bob (en-US)")}));
    EXPECT_EQ(voice->currentData().toString(), QStringLiteral("speechd:de_DE:Anna"));
    EXPECT_FALSE(model.hasUnsavedChanges()) << "showing the voices writes nothing";

    model.selectKind(CameraActionKind::url);
    settle();
    model.selectKind(CameraActionKind::speech);
    settle();
    press(QStringLiteral("actionEditor.advanced"));
    auto* rebuilt = form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice"));
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(rebuilt->isEnabled()) << "the editor keeps the voices it was given";
    EXPECT_EQ(rebuilt->count(), 3);
    EXPECT_EQ(asked, 1);
}

// The voices could not be listed: the picker still offers the default and keeps the stored voice.
TEST_F(CameraActionEditorTest, AVoiceListThatFailedStillOffersTheDefault)
{
    CameraActionDefinition speech(QUuid::createUuid(), QStringLiteral("Chime"), CameraActionKind::speech);
    speech.voiceIdentifier = QStringLiteral("speechd:de_DE:Anna");
    ActionEditorModel model(&catalog, {}, speech, {});
    model.setShowingAdvanced(true);
    ActionEditorForm form(&model, [](QObject*, std::function<void(const ActionEditorForm::VoiceListing&)> ready) {
        ready(std::nullopt);
    });
    settle();
    auto* voice = form.findChild<QComboBox*>(QStringLiteral("actionEditor.voice"));
    ASSERT_TRUE(voice);
    EXPECT_TRUE(voice->isEnabled());
    ASSERT_EQ(voice->count(), 2);
    EXPECT_EQ(voice->itemText(0), QStringLiteral("System default"));
    EXPECT_EQ(voice->currentText(), QStringLiteral("Unavailable voice (speechd:de_DE:Anna)"));
}

// Choosing a kind with the keyboard leaves focus in the form: on the chosen tile while the choices
// stay, else on the name. The next Space then acts there, never on Cancel or Back, and the draft
// stays without a question.
TEST_F(CameraActionEditorTest, ChoosingAKindWithTheKeyboardKeepsFocusInTheForm)
{
    CameraActionDefinition stored(QUuid::createUuid(), QStringLiteral("Driveway"), CameraActionKind::recording);
    ASSERT_TRUE(catalog.upsertAction(stored));
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->model().select(WorkspaceSection::actions);
    settle();
    click(QStringLiteral("automation.newAction"));
    ASSERT_TRUE(editor());
    type(QStringLiteral("actionEditor.name"), QStringLiteral("Porch"));
    const auto press = [&](const QString& tile) {
        auto* button = find<QAbstractButton>(tile);
        ASSERT_TRUE(button) << tile.toStdString();
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        settle();
    };
    const auto spaceOnFocus = [&] {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        QTest::keyClick(focused, Qt::Key_Space);
        settle();
    };

    // The tiles come before the name in the keyboard's order: back from the name, the chosen
    // kind's tile, then the one before it.
    for (const char* tile : {"actionEditor.kind.speech", "actionEditor.kind.url"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(tile)) << controlName(QApplication::focusWidget());
    }
    spaceOnFocus();
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->model()->action().kind, CameraActionKind::url);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("actionEditor.kind.url"))
        << "on " << controlName(QApplication::focusWidget());
    spaceOnFocus();
    ASSERT_TRUE(editor()) << "the draft is still open";
    EXPECT_FALSE(editor()->alert()) << "no question: nothing was cancelled";
    EXPECT_EQ(editor()->model()->action().kind, CameraActionKind::url);
    EXPECT_EQ(editor()->model()->action().name, QStringLiteral("Porch"));
    EXPECT_TRUE(view->hasUnsavedChanges());
    editor()->model()->discardChanges();
    settle();

    // A stored action's choices close: focus goes to the name, the form's first field.
    view->model().navigate(AutomationDestination(stored));
    settle();
    click(QStringLiteral("actionEditor.changeType"));
    press(QStringLiteral("actionEditor.kind.snapshot"));
    ASSERT_TRUE(editor());
    EXPECT_TRUE(find(QStringLiteral("actionEditor.typeCard")));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("actionEditor.name"))
        << "on " << controlName(QApplication::focusWidget());
    spaceOnFocus();
    ASSERT_TRUE(editor());
    EXPECT_FALSE(editor()->alert());
    EXPECT_EQ(editor()->model()->action().kind, CameraActionKind::snapshot);
}

// Space or a click on the chosen kind or destination keeps it chosen: its mark stays, and the
// accessibility tree hears it is still checked.
TEST_F(CameraActionEditorTest, PressingTheChosenTileKeepsItChecked)
{
    show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->model().select(WorkspaceSection::actions);
    settle();
    click(QStringLiteral("automation.newAction"));
    ASSERT_TRUE(editor());
    click(QStringLiteral("actionEditor.kind.snapshot"));
    const auto checkedToTheTree = [](QAbstractButton* button) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        return accessible && accessible->state().checkable && accessible->state().checked;
    };
    const struct {
        const char* tile;
        bool space;
    } cases[] = {
        {"actionEditor.kind.snapshot", true},
        {"actionEditor.kind.snapshot", false},
        {"actionEditor.destination.local", true},
        {"actionEditor.destination.local", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.tile) + (item.space ? " by Space" : " by a click"));
        auto* tile = find<QAbstractButton>(QLatin1String(item.tile));
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tile->isChecked());
        if (item.space) {
            tile->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tile, Qt::Key_Space);
        } else {
            QTest::mouseClick(tile, Qt::LeftButton);
        }
        settle();
        tile = find<QAbstractButton>(QLatin1String(item.tile));
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->isChecked());
        EXPECT_TRUE(checkedToTheTree(tile));
        EXPECT_EQ(editor()->model()->action().kind, CameraActionKind::snapshot);
        EXPECT_EQ(editor()->model()->action().destination, CameraActionDestination::local);
    }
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

// A name with control characters, or longer than a card can take, is refused where it is typed:
// the sentence shows under the field, once, and Save stays unavailable until the name is fixed.
TEST_F(CameraActionEditorTest, RefusesControlCharactersAndLongNamesWhereTheyAreTyped)
{
    show();
    view->model().select(WorkspaceSection::actions);
    settle();
    click(QStringLiteral("automation.newAction"));
    const QString controls = QStringLiteral("Remove tabs, line breaks, and other control characters.");
    const QString tooLong = QStringLiteral("This name is too long. Use at most 200 characters.");
    const struct {
        const char* what;
        QString name;
        std::optional<QString> problem;
    } cases[] = {
        {"tab", QStringLiteral("Front\tdoor"), controls},
        {"line feed", QStringLiteral("Front\ndoor"), controls},
        {"delete", QStringLiteral("Front\x7F"), controls},
        {"C1 next line", QStringLiteral("Front\u0085door"), controls},
        {"right-to-left override", QStringLiteral("Front \u202Erood"), controls},
        {"isolate", QStringLiteral("\u2066Front"), controls},
        {"2,000 characters", QString(2000, u'a'), tooLong},
        {"201 characters", QString(201, u'a'), tooLong},
        {"200 characters, one outside the BMP", QString(199, u'a') + QStringLiteral("\U0001F6AA"), std::nullopt},
        {"accents and CJK", QStringLiteral("Entr\u00E9e \u6771\u4EAC"), std::nullopt},
    };
    auto* name = find<QLineEdit>(QStringLiteral("actionEditor.name"));
    auto* problem = editor()->findChild<DesignLabel*>(QStringLiteral("actionEditor.nameProblem"));
    ASSERT_TRUE(name);
    ASSERT_TRUE(problem) << "the sentence has its place under the field";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        name->setFocus();
        name->selectAll();
        name->insert(c.name); // as typed or pasted
        settle();
        EXPECT_EQ(editor()->model()->action().name, c.name) << "the field keeps what was typed";
        EXPECT_EQ(problem->isVisibleTo(view), c.problem.has_value());
        if (c.problem) {
            EXPECT_EQ(problem->text(), *c.problem);
        }
        EXPECT_EQ(name->accessibleDescription(), c.problem.value_or(QString()));
        auto* save = find<QAbstractButton>(QStringLiteral("actionEditor.save"));
        EXPECT_EQ(save->isEnabled(), !c.problem);
        EXPECT_EQ(save->toolTip(), c.problem.value_or(QString()));
        EXPECT_FALSE(find<DesignLabel>(QStringLiteral("actionEditor.validation"))) << "said once, under the name";
    }
    name->selectAll();
    name->insert(QStringLiteral("Front\tdoor"));
    settle();
    editor()->model()->save();
    settle();
    EXPECT_TRUE(catalog.actions().isEmpty()) << "a refused name is never saved";
}

// An action stored with such a name before the rule keeps loading: cards show it without the
// characters, the editor shows it as stored and saves it once it is cleaned.
TEST_F(CameraActionEditorTest, AStoredNameWithControlCharactersShowsSafelyAndSavesOnceCleaned)
{
    const CameraRecord porch = addCamera(QStringLiteral("Porch"));
    CameraActionDefinition door(QUuid::createUuid(), QStringLiteral("Gar\u202Eage\tDoor\u0007"), CameraActionKind::snapshot);
    ASSERT_TRUE(catalog.upsertAction(door));
    CameraEventRule rule(QUuid::createUuid(), porch.id, QStringLiteral("motion"), QStringLiteral("Back\u202Eyard\n"), at(100));
    ASSERT_TRUE(catalog.saveRule(rule, {CameraActionAssignment(QUuid::createUuid(), rule.id, door.id)}));
    show();
    EXPECT_EQ(texts(QStringLiteral("automation.automationCard.title")), QStringList{QStringLiteral("Backyard")});
    // Without a learned type the card's caption is made of the name too.
    for (const QString& caption : texts(QStringLiteral("automation.automationCard.caption")))
        EXPECT_FALSE(TypedName::hasRefusedCharacter(caption)) << caption.toStdString();
    EXPECT_EQ(texts(QStringLiteral("automation.automationCard.action")), QStringList{QStringLiteral("Garage Door")});
    view->model().select(WorkspaceSection::actions);
    settle();
    EXPECT_EQ(texts(QStringLiteral("automation.actionCard.name")), QStringList{QStringLiteral("Garage Door")});

    view->model().navigate(AutomationDestination(door));
    settle();
    auto* name = find<QLineEdit>(QStringLiteral("actionEditor.name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), door.name) << "shown as stored, never changed by opening";
    EXPECT_FALSE(view->hasUnsavedChanges());
    EXPECT_TRUE(find<DesignLabel>(QStringLiteral("actionEditor.nameProblem"))->isVisibleTo(view));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("actionEditor.save"))->isEnabled());
    name->selectAll();
    name->insert(QStringLiteral("Garage Door"));
    settle();
    click(QStringLiteral("actionEditor.save"));
    ASSERT_TRUE(waitUntil([&] { return !editor(); }));
    ASSERT_EQ(catalog.actions().size(), 1);
    EXPECT_EQ(catalog.actions().front().name, QStringLiteral("Garage Door"));
}

// Every field of the form, the field pickers' searches included, has an accessible name: a screen
// reader says what each one is for.
TEST_F(CameraActionEditorTest, EveryFieldHasAnAccessibleName)
{
    for (const CameraActionKind kind : kAllCameraActionKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        ActionEditorModel model(&catalog, {}, CameraActionDefinition(QUuid::createUuid(), QStringLiteral("A"), kind), {});
        model.setShowingAdvanced(true);
        if (kind == CameraActionKind::url)
            model.addHeader();
        ActionEditorForm form(&model, [](QObject*, std::function<void(const ActionEditorForm::VoiceListing&)> ready) {
            ready(QList<SpeechVoiceOptions::Voice>{});
        });
        form.resize(1000, 900);
        form.show();
        settle();
        for (auto* editor : form.findChildren<ActionTemplateEditor*>()) {
            QTest::mouseClick(editor->fieldsToggle(), Qt::LeftButton);
            settle();
        }
        int fields = 0;
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            const bool field = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
                               || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
            // A combo box's own line edit and list are named by the combo box.
            if (!field || !widget->isVisibleTo(&form) || qobject_cast<QComboBox*>(widget->parentWidget()))
                continue;
            ++fields;
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << controlName(widget);
        }
        EXPECT_GT(fields, 1);
    }
}
