#include "OrlentisAutomation/RuleEditorState.h"

#include "CameraAutomation/CameraEventRuleMatcher.h"
#include "CameraSupport/TypedName.h"
#include "Models/LocalizedFormatting.h"
#include "NimbraCore/UnicodeText.h"

#include <algorithm>

namespace orlentis {

using namespace RuleEditorTexts;

namespace {

bool hasNewDetections(const CameraEventRule& rule)
{
    return rule.phases.contains(CameraEventPhase::started) && rule.phases.contains(CameraEventPhase::occurred);
}

// Member-wise, with texts compared canonically: a name typed back in another normal form is no edit.
bool sameRule(const CameraEventRule& a, const CameraEventRule& b)
{
    CameraEventRule left = a;
    left.name = b.name;
    return left == b && nimbra::canonicallyEqual(a.name, b.name);
}

} // namespace

RuleEditorState::RuleEditorState(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.catalog);
    for (const CameraActionAssignment& assignment : m_inputs.catalog->assignments()) {
        if (assignment.ruleID == m_inputs.rule.id)
            m_originalAssignments.append(assignment);
    }
    m_rule = m_inputs.rule;
    m_assignments = m_originalAssignments;
    for (const CameraActionAssignment& assignment : m_originalAssignments)
        m_expandedAssignments.insert(assignment.id);
    m_showFilters = !m_rule.conditions.empty();
    m_showActionLibrary = m_originalAssignments.isEmpty();
}

bool RuleEditorState::hasUnsavedChanges() const
{
    return !sameRule(m_rule, m_inputs.rule) || m_assignments != m_originalAssignments;
}

std::optional<QString> RuleEditorState::nameProblem() const
{
    // What is saved: white space around the name (a pasted line break) is trimmed away.
    const QString saved = nimbra::trimmedText(m_rule.name);
    if (saved.isEmpty())
        return std::nullopt;
    return TypedName::problem(saved);
}

bool RuleEditorState::canSave() const
{
    if (m_isSaving || nimbra::isBlankText(m_rule.name) || nameProblem() || m_rule.phases.empty())
        return false;
    return std::none_of(m_rule.conditions.cbegin(), m_rule.conditions.cend(),
                        [](const auto& condition) { return nimbra::isBlankText(condition.fieldPath); });
}

std::optional<QString> RuleEditorState::saveBlocker() const
{
    if (m_isSaving)
        return std::nullopt;
    if (nimbra::isBlankText(m_rule.name))
        return QStringLiteral("Enter a name for this automation.");
    if (auto problem = nameProblem())
        return problem;
    if (m_rule.phases.empty())
        return QStringLiteral("Choose at least one event timing.");
    if (std::any_of(m_rule.conditions.cbegin(), m_rule.conditions.cend(),
                    [](const auto& condition) { return nimbra::isBlankText(condition.fieldPath); }))
        return QStringLiteral("Enter a field path for every field filter.");
    return std::nullopt;
}

QString RuleEditorState::title() const
{
    const auto& rules = m_inputs.catalog->rules();
    const bool stored = std::any_of(rules.cbegin(), rules.cend(), [&](const auto& rule) { return rule.id == m_rule.id; });
    return stored ? QStringLiteral("Edit automation") : QStringLiteral("Create automation");
}

QString RuleEditorState::subtitle() const
{
    return QStringLiteral("Choose what happens when ") + TypedName::display(m_inputs.camera.name)
           + QStringLiteral(" sends an event.");
}

CameraAutomationCatalog::EditResult RuleEditorState::save()
{
    if (!canSave())
        return {};
    m_isSaving = true;
    m_error.clear();
    m_rule.name = nimbra::trimmedText(m_rule.name);
    publish();
    // The catalog's own outcome decides: a write the managed deployment refuses leaves its
    // `lastError` as it was, and an older error there says nothing about this save.
    const CameraAutomationCatalog::EditResult result = m_inputs.catalog->saveRule(m_rule, m_assignments);
    m_isSaving = false;
    if (!result) {
        m_error = result.error().sentence(QStringLiteral("The rule"));
        publish();
        return result;
    }
    m_isLeaving = true;
    publish();
    close();
    return result;
}

void RuleEditorState::requestClose()
{
    if (m_isSaving)
        return;
    if (!hasUnsavedChanges()) {
        close();
        return;
    }
    if (m_confirmDiscard)
        return;
    m_confirmDiscard = true;
    Q_EMIT confirmDiscardChanged(true);
    publish();
}

void RuleEditorState::keepEditing()
{
    if (!std::exchange(m_confirmDiscard, false))
        return;
    Q_EMIT confirmDiscardChanged(false);
    publish();
}

void RuleEditorState::discardAndClose()
{
    if (std::exchange(m_confirmDiscard, false))
        Q_EMIT confirmDiscardChanged(false);
    m_isLeaving = true;
    publish();
    close();
}

void RuleEditorState::close()
{
    if (m_inputs.onClose)
        m_inputs.onClose();
}

void RuleEditorState::publish()
{
    const bool report = reportsUnsavedChanges();
    if (report != m_reported) {
        m_reported = report;
        Q_EMIT unsavedChangesChanged(report);
    }
    Q_EMIT changed();
}

void RuleEditorState::setRule(CameraEventRule rule)
{
    if (m_isSaving || rule == m_rule)
        return;
    m_rule = std::move(rule);
    publish();
}

void RuleEditorState::setAssignments(QList<CameraActionAssignment> assignments)
{
    if (m_isSaving)
        return;
    m_assignments = std::move(assignments);
    publish();
}

void RuleEditorState::setName(const QString& name)
{
    CameraEventRule rule = m_rule;
    rule.name = name;
    setRule(std::move(rule));
}

void RuleEditorState::setEnabled(bool enabled)
{
    CameraEventRule rule = m_rule;
    rule.enabled = enabled;
    setRule(std::move(rule));
}

std::optional<LearnedCameraEventType> RuleEditorState::learnedType() const
{
    for (const LearnedCameraEventType& type : m_inputs.catalog->learnedTypes()) {
        if (type.cameraID == m_inputs.camera.id && type.descriptor.id == m_rule.typeID)
            return type;
    }
    return std::nullopt;
}

QString RuleEditorState::eventTitle() const
{
    const auto type = learnedType();
    return type ? type->descriptor.title : QStringLiteral("Camera event");
}

QString RuleEditorState::timingSummary() const
{
    const auto& phases = m_rule.phases;
    if (phases.empty())
        return QStringLiteral("Choose an event timing");
    if (phases == std::set{CameraEventPhase::started, CameraEventPhase::occurred}) {
        return m_rule.sourceID ? QStringLiteral("New detections \u00B7 selected source")
                               : QStringLiteral("New detections \u00B7 any source");
    }
    QStringList titles;
    for (const CameraEventPhase phase : kAllCameraEventPhases) {
        if (phases.contains(phase))
            titles.append(phaseTitle(phase));
    }
    return titles.join(kSeparator);
}

QString RuleEditorState::timingText() const
{
    if (hasNewDetections(m_rule))
        return QStringLiteral("Run when an event starts or a new detection arrives.");
    return QStringLiteral("Current timing: ") + timingSummary() + QLatin1Char('.');
}

QStringList RuleEditorState::sourceOptions() const
{
    QStringList sources;
    if (const auto type = learnedType()) {
        for (const CameraEvent& sample : type->samples)
            sources.append(sample.sourceID);
    }
    if (m_rule.sourceID)
        sources.append(*m_rule.sourceID);
    return sortedUnique(sources);
}

QString RuleEditorState::sourceLabel(const QString& sourceID) const
{
    const auto type = learnedType();
    const CameraEvent* found = nullptr;
    if (type) {
        const auto sample = std::find_if(type->samples.cbegin(), type->samples.cend(),
                                         [&](const auto& entry) { return entry.sourceID == sourceID; });
        if (sample != type->samples.cend())
            found = &*sample;
    }
    if (!found)
        return QStringLiteral("Previously selected source");
    for (const char* path : {"source.Rule", "source.RuleName", "source.Name", "source.InputToken", "source.Token"}) {
        const auto value = found->native.value(QString::fromLatin1(path));
        const auto text = value ? value->stringValue() : std::nullopt;
        if (text && !text->isEmpty())
            return *text;
    }
    const qsizetype index = sourceOptions().indexOf(sourceID);
    return QStringLiteral("Camera source ") + QString::number(index < 0 ? 1 : index + 1);
}

bool RuleEditorState::newDetectionsSelected() const
{
    return hasNewDetections(m_rule);
}

void RuleEditorState::toggleNewDetections()
{
    CameraEventRule rule = m_rule;
    if (hasNewDetections(rule)) {
        rule.phases.erase(CameraEventPhase::started);
        rule.phases.erase(CameraEventPhase::occurred);
    } else {
        rule.phases.insert({CameraEventPhase::started, CameraEventPhase::occurred});
    }
    setRule(std::move(rule));
}

void RuleEditorState::togglePhase(CameraEventPhase phase)
{
    CameraEventRule rule = m_rule;
    if (!rule.phases.erase(phase))
        rule.phases.insert(phase);
    setRule(std::move(rule));
}

void RuleEditorState::setSourceID(const std::optional<QString>& sourceID)
{
    CameraEventRule rule = m_rule;
    rule.sourceID = sourceID;
    setRule(std::move(rule));
}

void RuleEditorState::setShowTiming(bool show)
{
    if (std::exchange(m_showTiming, show) != show)
        publish();
}

void RuleEditorState::setShowTechnicalDetails(bool show)
{
    if (std::exchange(m_showTechnicalDetails, show) != show)
        publish();
}

QStringList RuleEditorState::availableFieldPaths() const
{
    const auto type = learnedType();
    if (!type)
        return {};
    QStringList paths;
    for (const CameraEvent& sample : type->samples)
        paths.append(sample.context(m_inputs.camera.name).fieldPaths());
    return sortedUnique(paths);
}

QString RuleEditorState::filtersTitle() const
{
    const auto count = m_rule.conditions.size();
    if (count == 0)
        return QStringLiteral("Add a field filter");
    return QString::number(count) + (count == 1 ? QStringLiteral(" field filter") : QStringLiteral(" field filters"));
}

QString RuleEditorState::filtersDetail() const
{
    return m_rule.conditions.empty() ? QStringLiteral("For example, match a specific license plate.")
                                     : QStringLiteral("Every filter must match.");
}

void RuleEditorState::addCondition()
{
    CameraEventRule rule = m_rule;
    rule.conditions.push_back(newCondition());
    setRule(std::move(rule));
}

void RuleEditorState::removeCondition(const QUuid& id)
{
    CameraEventRule rule = m_rule;
    std::erase_if(rule.conditions, [&](const auto& condition) { return condition.id == id; });
    setRule(std::move(rule));
}

void RuleEditorState::setCondition(const CameraEventCondition& condition)
{
    CameraEventRule rule = m_rule;
    for (CameraEventCondition& entry : rule.conditions) {
        if (entry.id == condition.id)
            entry = condition;
    }
    setRule(std::move(rule));
}

void RuleEditorState::setShowFilters(bool show)
{
    if (std::exchange(m_showFilters, show) != show)
        publish();
}

std::optional<CameraActionDefinition> RuleEditorState::action(const QUuid& actionID) const
{
    for (const CameraActionDefinition& action : m_inputs.catalog->actions()) {
        if (action.id == actionID)
            return action;
    }
    return std::nullopt;
}

bool RuleEditorState::isAssigned(const QUuid& actionID) const
{
    return std::any_of(m_assignments.cbegin(), m_assignments.cend(),
                       [&](const CameraActionAssignment& assignment) { return assignment.actionID == actionID; });
}

void RuleEditorState::addAssignment(const CameraActionDefinition& action)
{
    if (m_isSaving || isAssigned(action.id))
        return;
    const CameraActionAssignment assignment(QUuid::createUuid(), m_rule.id, action.id);
    m_assignments.append(assignment);
    m_expandedAssignments.insert(assignment.id);
    m_showActionLibrary = false;
    publish();
}

void RuleEditorState::removeAssignment(const QUuid& id)
{
    m_expandedAssignments.remove(id);
    QList<CameraActionAssignment> assignments = m_assignments;
    assignments.removeIf([&](const auto& assignment) { return assignment.id == id; });
    setAssignments(std::move(assignments));
}

void RuleEditorState::setAssignment(const CameraActionAssignment& assignment)
{
    QList<CameraActionAssignment> assignments = m_assignments;
    for (CameraActionAssignment& entry : assignments) {
        if (entry.id == assignment.id)
            entry = assignment;
    }
    if (assignments != m_assignments)
        setAssignments(std::move(assignments));
}

void RuleEditorState::setExpanded(const QUuid& assignmentID, bool expanded)
{
    if (m_expandedAssignments.contains(assignmentID) == expanded)
        return;
    if (expanded)
        m_expandedAssignments.insert(assignmentID);
    else
        m_expandedAssignments.remove(assignmentID);
    publish();
}

void RuleEditorState::setShowActionLibrary(bool show)
{
    if (std::exchange(m_showActionLibrary, show) != show)
        publish();
}

QString RuleEditorState::actionsPillTitle() const
{
    const auto count = m_assignments.size();
    if (count == 0)
        return {};
    return QString::number(count) + (count == 1 ? QStringLiteral(" action") : QStringLiteral(" actions"));
}

QString RuleEditorState::libraryTitle() const
{
    return m_assignments.isEmpty() ? QStringLiteral("Choose an action") : QStringLiteral("Add another action");
}

void RuleEditorState::startInlineAction()
{
    if (m_isSaving || m_isLeaving)
        return;
    m_inlineAction = CameraActionDefinition(QUuid::createUuid(), QString(), CameraActionKind::speech);
    Q_EMIT inlineActionChanged();
    publish();
}

void RuleEditorState::finishInlineAction(const CameraActionDefinition& action)
{
    // A late close of an earlier inline editor changes nothing.
    if (!m_inlineAction || m_inlineAction->id != action.id)
        return;
    m_inlineAction.reset();
    const auto saved = this->action(action.id);
    Q_EMIT inlineActionChanged();
    if (saved && !isAssigned(action.id))
        addAssignment(*saved);
    else
        publish();
}

std::optional<CameraEvent> RuleEditorState::selectedSample() const
{
    const auto type = learnedType();
    if (!type || type->samples.empty())
        return std::nullopt;
    if (m_sampleID) {
        for (const CameraEvent& sample : type->samples) {
            if (sample.id == *m_sampleID)
                return sample;
        }
    }
    // The latest receive time; the earlier sample in order wins a tie.
    const CameraEvent* latest = &type->samples.front();
    for (const CameraEvent& sample : type->samples) {
        if (sample.receivedAt > latest->receivedAt)
            latest = &sample;
    }
    return *latest;
}

void RuleEditorState::setSampleID(const std::optional<QUuid>& sampleID)
{
    if (m_sampleID == sampleID)
        return;
    m_sampleID = sampleID;
    publish();
}

bool RuleEditorState::sampleMatches() const
{
    const auto sample = selectedSample();
    return sample && CameraEventRuleMatcher::matches(m_rule, *sample, m_inputs.camera.name);
}

QString RuleEditorState::sampleCheckMessage(const CameraEvent& sample) const
{
    if (!sample.routingValid)
        return QStringLiteral("This sample has no verified camera source, so it cannot run actions.");
    if (sample.isReplay)
        return QStringLiteral("This sample was replayed. It cannot run actions.");
    if (!m_rule.phases.contains(sample.phase)) {
        if (sample.phase == CameraEventPhase::initialized) {
            return QStringLiteral(
                "This sample describes the camera's initial state. The automation is waiting for a new detection.");
        }
        return QStringLiteral("This sample does not match the selected event timing.");
    }
    if (m_rule.sourceID && *m_rule.sourceID != sample.sourceID)
        return QStringLiteral("This sample comes from a different event source.");
    if (!m_rule.enabled)
        return QStringLiteral("Enable this automation to run its actions.");
    if (CameraEventRuleMatcher::matches(m_rule, sample, m_inputs.camera.name))
        return QStringLiteral("Device selections and repeat timeouts will also be checked when an event arrives.");
    return QStringLiteral("This sample does not match every field filter.");
}

QString RuleEditorState::sampleOptionTitle(const CameraEvent& sample)
{
    // With seconds: samples a camera sends within one minute stay apart.
    return phaseTitle(sample.phase) + kSeparator + localizedDateTimeText(sample.receivedAt, DateTimeStyle::dateTimeWithSeconds);
}

} // namespace orlentis
