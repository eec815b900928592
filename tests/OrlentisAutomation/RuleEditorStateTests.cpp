#include "OrlentisAutomation/RuleEditorState.h"

#include "CameraAutomation/CameraEventRuleMatcher.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QString kMotion = QStringLiteral("tns1:RuleEngine/CellMotionDetector/Motion");

class RuleEditorStateTest : public CatalogFixture {
protected:
    RuleEditorStateTest() { camera = rtspCamera(QStringLiteral("Porch")); }

    std::unique_ptr<RuleEditorState> editor(const CameraEventRule& rule)
    {
        return std::make_unique<RuleEditorState>(RuleEditorState::Inputs{
            .catalog = &catalog, .camera = camera, .devices = {}, .rule = rule, .onClose = [this] { ++closes; }});
    }

    CameraEventRule newRule(const QString& name = QStringLiteral("Porch motion")) const
    {
        return CameraEventRule(QUuid::createUuid(), camera.id, kMotion, name);
    }

    CameraActionDefinition storedAction(const QString& name)
    {
        CameraActionDefinition action(QUuid::createUuid(), name, CameraActionKind::recording);
        EXPECT_TRUE(catalog.upsertAction(action));
        return action;
    }

    // A routable sample of the rule's type from this camera.
    CameraEvent sample(CameraEventPhase phase, const QString& source, double receivedAt, bool active = true) const
    {
        CameraEvent event;
        event.id = QUuid::createUuid();
        event.cameraID = camera.id;
        event.typeID = kMotion;
        event.typeName = QStringLiteral("Motion");
        event.sourceID = source;
        event.phase = phase;
        event.receivedAt = at(receivedAt);
        event.routingValid = true;
        event.payload = EventValue::Object{{QStringLiteral("active"), EventValue(active)}};
        event.native = EventValue::Object{
            {QStringLiteral("source"), EventValue::Object{{QStringLiteral("Rule"), EventValue(QString())},
                                                          {QStringLiteral("Name"), EventValue(source + "-name")}}}};
        return event;
    }

    CameraAutomationCatalog catalog{spaceStore()};
    CameraRecord camera;
    int closes = 0;
};

} // namespace

TEST_F(RuleEditorStateTest, OpensNewAndExistingRules)
{
    const auto fresh = editor(newRule());
    EXPECT_TRUE(fresh->showActionLibrary()) << "a rule without assignments opens its library";
    EXPECT_FALSE(fresh->showFilters());
    EXPECT_FALSE(fresh->hasUnsavedChanges());
    EXPECT_EQ(fresh->title(), QStringLiteral("Create automation"));
    EXPECT_EQ(fresh->subtitle(), QStringLiteral("Choose what happens when Porch sends an event."));

    CameraEventRule rule = newRule();
    rule.conditions.push_back(RuleEditorTexts::newCondition());
    const auto action = storedAction(QStringLiteral("Record 5 s"));
    const CameraActionAssignment first(QUuid::createUuid(), rule.id, action.id);
    const CameraActionAssignment second(QUuid::createUuid(), rule.id, action.id);
    ASSERT_TRUE(catalog.saveRule(rule, {first, second}));
    const auto existing = editor(rule);
    EXPECT_EQ(existing->assignments(), catalog.assignments()) << "the catalog's stamped copies, in its order";
    ASSERT_EQ(existing->assignments().size(), 2);
    EXPECT_TRUE(existing->isExpanded(first.id) && existing->isExpanded(second.id));
    EXPECT_FALSE(existing->showActionLibrary());
    EXPECT_TRUE(existing->showFilters());
    EXPECT_EQ(existing->title(), QStringLiteral("Edit automation"));
}

TEST_F(RuleEditorStateTest, ChangeTestAndSaveConditions)
{
    const auto state = editor(newRule());
    QList<bool> reports;
    QObject::connect(state.get(), &RuleEditorState::unsavedChangesChanged, [&](bool unsaved) { reports.append(unsaved); });

    state->setName(QStringLiteral("Porch"));
    EXPECT_TRUE(state->hasUnsavedChanges());
    // The old name typed back is no change.
    state->setName(QStringLiteral("Porch motion"));
    EXPECT_FALSE(state->hasUnsavedChanges());
    EXPECT_EQ(reports, (QList<bool>{true, false}));

    struct Case {
        const char* what;
        std::function<void(RuleEditorState&)> edit;
        bool canSave;
    };
    const Case cases[]{
        {"unchanged", [](RuleEditorState&) {}, true},
        {"blank name", [](RuleEditorState& s) { s.setName(QStringLiteral(" \n\u2028")); }, false},
        {"no phases", [](RuleEditorState& s) { s.toggleNewDetections(); }, false},
        {"one phase", [](RuleEditorState& s) { s.toggleNewDetections(); s.togglePhase(CameraEventPhase::ended); }, true},
        {"blank path",
         [](RuleEditorState& s) {
             s.addCondition();
             auto condition = s.rule().conditions.front();
             condition.fieldPath = QStringLiteral("  ");
             s.setCondition(condition);
         },
         false},
        {"empty value",
         [](RuleEditorState& s) {
             s.addCondition();
             auto condition = s.rule().conditions.front();
             condition.value = EventValue(QString());
             s.setCondition(condition);
         },
         true},
    };
    for (const Case& c : cases) {
        const auto s = editor(newRule());
        c.edit(*s);
        EXPECT_EQ(s->canSave(), c.canSave) << c.what;
    }

    CameraEventRule composed = newRule(QStringLiteral("Caf\u00E9"));
    const auto canonical = editor(composed);
    canonical->setName(QStringLiteral("Cafe\u0301"));
    EXPECT_FALSE(canonical->hasUnsavedChanges());
}

TEST_F(RuleEditorStateTest, TrimmedSaveIsReadBackByAFreshCatalog)
{
    const auto action = storedAction(QStringLiteral("Record 5 s"));
    const CameraEventRule rule = newRule();
    const auto state = editor(rule);
    state->setName(QStringLiteral("  Porch motion \n"));
    state->addCondition();
    state->addAssignment(action);
    ASSERT_TRUE(state->save());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(state->isLeaving());
    EXPECT_FALSE(state->reportsUnsavedChanges());

    CameraAutomationCatalog fresh{spaceStore()};
    ASSERT_EQ(fresh.rules().size(), 1);
    EXPECT_EQ(fresh.rules().front().name, QStringLiteral("Porch motion"));
    EXPECT_EQ(fresh.rules().front().conditions.size(), 1u);
    ASSERT_EQ(fresh.assignments().size(), 1);
    EXPECT_EQ(fresh.assignments().front().actionID, action.id);
    EXPECT_EQ(fresh.assignments().front().ruleID, rule.id);

    // Removing every assignment and saving again leaves the rule without any.
    const auto again = editor(fresh.rules().front());
    again->removeAssignment(fresh.assignments().front().id);
    ASSERT_TRUE(again->save());
    EXPECT_TRUE(CameraAutomationCatalog{spaceStore()}.assignments().isEmpty());
}

TEST_F(RuleEditorStateTest, SaveUnderTheManagedLockKeepsTheEditorOpen)
{
    const auto state = editor(newRule());
    state->setName(QStringLiteral(" Locked "));
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    const auto result = state->save();
    ASSERT_FALSE(result);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(state->isLeaving());
    EXPECT_FALSE(state->isSaving());
    EXPECT_EQ(state->error(), StoreError::managedSpaceReadOnly().message());
    EXPECT_EQ(state->rule().name, QStringLiteral("Locked")) << "the trimmed name stays";
    EXPECT_TRUE(state->reportsUnsavedChanges());
    EXPECT_TRUE(state->canSave());
    EXPECT_TRUE(catalog.rules().isEmpty());

    ManagedSpaceWriteLock::engage(std::nullopt);
    ASSERT_TRUE(state->save());
    EXPECT_TRUE(state->error().isEmpty());
    EXPECT_EQ(closes, 1);
}

TEST_F(RuleEditorStateTest, DirtyCloseAsksBeforeDiscarding)
{
    const auto clean = editor(newRule());
    clean->requestClose();
    EXPECT_EQ(closes, 1) << "a clean editor closes at once";
    EXPECT_FALSE(clean->isLeaving());

    const auto state = editor(newRule());
    state->setEnabled(false);
    state->requestClose();
    EXPECT_TRUE(state->confirmDiscard());
    EXPECT_EQ(closes, 1);
    state->keepEditing();
    EXPECT_FALSE(state->confirmDiscard());
    EXPECT_FALSE(state->rule().enabled) << "keep editing keeps the change";
    state->requestClose();
    state->discardAndClose();
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(state->reportsUnsavedChanges());
    EXPECT_TRUE(catalog.rules().isEmpty());
}

TEST_F(RuleEditorStateTest, TimingSummaries)
{
    using P = CameraEventPhase;
    struct Case {
        std::set<P> phases;
        std::optional<QString> source;
        QString summary;
        bool newDetections;
    };
    const Case cases[]{
        {{}, std::nullopt, QStringLiteral("Choose an event timing"), false},
        {{P::started, P::occurred}, std::nullopt, QStringLiteral("New detections \u00B7 any source"), true},
        {{P::started, P::occurred}, QStringLiteral("s"), QStringLiteral("New detections \u00B7 selected source"), true},
        {{P::ended, P::initialized}, std::nullopt, QStringLiteral("Initial state \u00B7 Event ends"), false},
        {{P::started, P::occurred, P::ended}, std::nullopt,
         QStringLiteral("Event starts \u00B7 Event ends \u00B7 Event occurs"), true},
    };
    for (const Case& c : cases) {
        CameraEventRule rule = newRule();
        rule.phases = c.phases;
        rule.sourceID = c.source;
        const auto state = editor(rule);
        EXPECT_EQ(state->timingSummary(), c.summary);
        EXPECT_EQ(state->newDetectionsSelected(), c.newDetections);
        EXPECT_EQ(state->timingText(), c.newDetections
                                           ? QStringLiteral("Run when an event starts or a new detection arrives.")
                                           : QStringLiteral("Current timing: ") + c.summary + QLatin1Char('.'));
    }

    CameraEventRule initial = newRule();
    initial.phases = {P::initialized};
    const auto state = editor(initial);
    state->toggleNewDetections();
    EXPECT_EQ(state->rule().phases, (std::set{P::initialized, P::started, P::occurred}));
    state->toggleNewDetections();
    EXPECT_EQ(state->rule().phases, std::set{P::initialized});
}

TEST_F(RuleEditorStateTest, SourcesAndFieldPathsComeFromTheLearnedSamples)
{
    CameraEventRule rule = newRule();
    rule.sourceID = QStringLiteral("gone");
    const auto unknown = editor(rule);
    EXPECT_EQ(unknown->eventTitle(), QStringLiteral("Camera event"));
    EXPECT_EQ(unknown->sourceOptions(), QStringList{QStringLiteral("gone")});
    EXPECT_EQ(unknown->sourceLabel(QStringLiteral("gone")), QStringLiteral("Previously selected source"));
    EXPECT_TRUE(unknown->availableFieldPaths().isEmpty());
    EXPECT_FALSE(unknown->selectedSample());

    CameraEvent labelled = sample(CameraEventPhase::started, QStringLiteral("b"), 10);
    CameraEvent bare = sample(CameraEventPhase::started, QString(), 20);
    bare.native = EventValue::Object{};
    catalog.observe(labelled);
    catalog.observe(bare);
    const auto state = editor(rule);
    EXPECT_EQ(state->eventTitle(), QStringLiteral("Motion"));
    EXPECT_EQ(state->sourceOptions(), (QStringList{QString(), QStringLiteral("b"), QStringLiteral("gone")}));
    EXPECT_EQ(state->sourceLabel(QStringLiteral("b")), QStringLiteral("b-name")) << "an empty source.Rule is skipped";
    EXPECT_EQ(state->sourceLabel(QString()), QStringLiteral("Camera source 1"));
    EXPECT_EQ(state->sourceLabel(QStringLiteral("gone")), QStringLiteral("Previously selected source"));

    const QStringList paths = state->availableFieldPaths();
    EXPECT_TRUE(paths.contains(QStringLiteral("event.payload.active")));
    EXPECT_EQ(paths, RuleEditorTexts::sortedUnique(paths)) << "once each, sorted";
    EXPECT_EQ(state->selectedSample()->id, bare.id) << "the latest sample first";
    state->setSampleID(labelled.id);
    EXPECT_EQ(state->selectedSample()->id, labelled.id);
    state->setSampleID(QUuid::createUuid());
    EXPECT_EQ(state->selectedSample()->id, bare.id) << "a vanished choice falls back to the latest";
}

TEST_F(RuleEditorStateTest, FiltersAddAndRemove)
{
    const auto state = editor(newRule());
    EXPECT_EQ(state->filtersTitle(), QStringLiteral("Add a field filter"));
    EXPECT_EQ(state->filtersDetail(), QStringLiteral("For example, match a specific license plate."));
    state->addCondition();
    EXPECT_EQ(state->filtersTitle(), QStringLiteral("1 field filter"));
    state->addCondition();
    EXPECT_EQ(state->filtersTitle(), QStringLiteral("2 field filters"));
    EXPECT_EQ(state->filtersDetail(), QStringLiteral("Every filter must match."));
    const auto kept = state->rule().conditions.back();
    state->removeCondition(state->rule().conditions.front().id);
    ASSERT_EQ(state->rule().conditions.size(), 1u);
    EXPECT_EQ(state->rule().conditions.front(), kept);
}

TEST_F(RuleEditorStateTest, ActionsAndInlineCreation)
{
    const auto state = editor(newRule());
    EXPECT_EQ(state->libraryTitle(), QStringLiteral("Choose an action"));
    const auto action = storedAction(QStringLiteral("Record 5 s"));
    const auto other = storedAction(QStringLiteral("Say hello"));
    EXPECT_FALSE(state->isAssigned(action.id));
    state->addAssignment(action);
    state->addAssignment(action);
    EXPECT_EQ(state->assignments().size(), 1) << "an action runs once per event: added once";
    EXPECT_TRUE(state->isAssigned(action.id));
    EXPECT_FALSE(state->isAssigned(other.id));
    state->addAssignment(other);
    EXPECT_EQ(state->actionsPillTitle(), QStringLiteral("2 actions"));
    EXPECT_EQ(state->libraryTitle(), QStringLiteral("Add another action"));
    EXPECT_FALSE(state->showActionLibrary());
    const QUuid removed = state->assignments().front().id;
    state->removeAssignment(removed);
    EXPECT_FALSE(state->isExpanded(removed));
    EXPECT_EQ(state->actionsPillTitle(), QStringLiteral("1 action"));

    // Cancelled inline creation adds nothing; a late close of it changes nothing either.
    state->startInlineAction();
    const CameraActionDefinition cancelled = *state->inlineAction();
    EXPECT_EQ(cancelled.kind, CameraActionKind::speech);
    EXPECT_TRUE(cancelled.name.isEmpty());
    EXPECT_FALSE(state->showsUnsavedBar()) << "no bar while the inline editor shows";
    state->finishInlineAction(cancelled);
    EXPECT_FALSE(state->inlineAction());
    EXPECT_EQ(state->assignments().size(), 1);

    // Saved inline: exactly one expanded card, even when the close comes twice.
    state->startInlineAction();
    CameraActionDefinition created = *state->inlineAction();
    state->finishInlineAction(cancelled);
    EXPECT_TRUE(state->inlineAction()) << "another editor's close is ignored";
    created.name = QStringLiteral("Say hello");
    ASSERT_TRUE(catalog.upsertAction(created));
    state->finishInlineAction(created);
    state->finishInlineAction(created);
    ASSERT_EQ(state->assignments().size(), 2);
    EXPECT_EQ(state->assignments().back().actionID, created.id);
    EXPECT_TRUE(state->isExpanded(state->assignments().back().id));
    EXPECT_TRUE(state->showsUnsavedBar());
}

// The sentence and the pill agree, and both follow the real matcher.
TEST_F(RuleEditorStateTest, SampleSentencesAgreeWithTheMatcher)
{
    using P = CameraEventPhase;
    struct Case {
        const char* what;
        std::function<void(CameraEventRule&, CameraEvent&)> set;
        QString sentence;
    };
    const QString matchSentence =
        QStringLiteral("Device selections and repeat timeouts will also be checked when an event arrives.");
    const Case cases[]{
        {"unverified and replayed",
         [](CameraEventRule&, CameraEvent& e) {
             e.routingValid = false;
             e.isReplay = true;
         },
         QStringLiteral("This sample has no verified camera source, so it cannot run actions.")},
        {"replayed", [](CameraEventRule&, CameraEvent& e) { e.isReplay = true; },
         QStringLiteral("This sample was replayed. It cannot run actions.")},
        {"initial state", [](CameraEventRule&, CameraEvent& e) { e.phase = P::initialized; },
         QStringLiteral(
             "This sample describes the camera's initial state. The automation is waiting for a new detection.")},
        {"initial state allowed",
         [](CameraEventRule& r, CameraEvent& e) {
             e.phase = P::initialized;
             r.phases.insert(P::initialized);
         },
         matchSentence},
        {"other phase", [](CameraEventRule&, CameraEvent& e) { e.phase = P::ended; },
         QStringLiteral("This sample does not match the selected event timing.")},
        {"other source", [](CameraEventRule& r, CameraEvent&) { r.sourceID = QStringLiteral("other"); },
         QStringLiteral("This sample comes from a different event source.")},
        {"same source", [](CameraEventRule& r, CameraEvent&) { r.sourceID = QStringLiteral("cell"); }, matchSentence},
        {"disabled", [](CameraEventRule& r, CameraEvent&) { r.enabled = false; },
         QStringLiteral("Enable this automation to run its actions.")},
        {"no filters", [](CameraEventRule&, CameraEvent&) {}, matchSentence},
        {"filter holds", [](CameraEventRule& r, CameraEvent&) { r.conditions.push_back(RuleEditorTexts::newCondition()); },
         matchSentence},
        {"filter fails",
         [](CameraEventRule& r, CameraEvent& e) {
             r.conditions.push_back(RuleEditorTexts::newCondition());
             e.payload = EventValue::Object{{QStringLiteral("active"), EventValue(false)}};
         },
         QStringLiteral("This sample does not match every field filter.")},
    };
    for (const Case& c : cases) {
        CameraEventRule rule = newRule();
        CameraEvent event = sample(P::started, QStringLiteral("cell"), 5);
        c.set(rule, event);
        const auto state = editor(rule);
        const QString sentence = state->sampleCheckMessage(event);
        EXPECT_EQ(sentence, c.sentence) << c.what;
        EXPECT_EQ(CameraEventRuleMatcher::matches(rule, event, camera.name), sentence == matchSentence) << c.what;
    }

    // Through the catalog: the pill follows the working copy at once.
    catalog.observe(sample(P::started, QStringLiteral("cell"), 5));
    const auto state = editor(newRule());
    ASSERT_TRUE(state->selectedSample());
    EXPECT_TRUE(state->sampleMatches());
    state->setEnabled(false);
    EXPECT_FALSE(state->sampleMatches());
    EXPECT_EQ(RuleEditorState::sampleOptionTitle(*state->selectedSample()).section(RuleEditorTexts::kSeparator, 0, 0),
              QStringLiteral("Event starts"));
}
