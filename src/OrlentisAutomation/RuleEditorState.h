#pragma once

#include "OrlentisAutomation/RuleEditorTexts.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionDevice.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace orlentis {

// The rule editor without widgets: working copies of one rule and its assignments, the change test,
// the save conditions, saving and discarding, and what each section derives from the copies.
// Nothing reaches the catalog before `save()`, except an action the inline action editor saves
// itself. Main thread only; every change emits `changed()`.
class RuleEditorState final : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        CameraAutomationCatalog* catalog = nullptr;
        CameraRecord camera;
        QList<CameraActionDevice> devices;
        CameraEventRule rule;
        // How the opener takes the editor away.
        std::function<void()> onClose;
    };

    static inline const QString kDiscardTitle = QStringLiteral("Discard changes?");
    static inline const QString kDiscardMessage = QStringLiteral("Your changes to this automation have not been saved.");
    static inline const QString kKeepEditing = QStringLiteral("Keep editing");
    static inline const QString kDiscardChanges = QStringLiteral("Discard changes");

    explicit RuleEditorState(Inputs inputs, QObject* parent = nullptr);

    CameraAutomationCatalog& catalog() const { return *m_inputs.catalog; }
    const CameraRecord& camera() const { return m_inputs.camera; }
    const QList<CameraActionDevice>& devices() const { return m_inputs.devices; }
    const CameraEventRule& originalRule() const { return m_inputs.rule; }
    const QList<CameraActionAssignment>& originalAssignments() const { return m_originalAssignments; }
    const CameraEventRule& rule() const { return m_rule; }
    const QList<CameraActionAssignment>& assignments() const { return m_assignments; }

    // State and saving.
    bool hasUnsavedChanges() const;
    bool canSave() const;
    // What is wrong with the name as typed (control characters, length), shown under the name
    // field; none for a valid or blank one.
    std::optional<QString> nameProblem() const;
    // What keeps Save unavailable, in a sentence ("Enter a name for this automation."); none while
    // it can save or is saving.
    std::optional<QString> saveBlocker() const;
    // The unsaved-changes report: changes, unless the editor is leaving.
    bool reportsUnsavedChanges() const { return hasUnsavedChanges() && !m_isLeaving; }
    // The bar under the page: also hidden while an action is created inline.
    bool showsUnsavedBar() const { return reportsUnsavedChanges() && !m_inlineAction; }
    bool isSaving() const { return m_isSaving; }
    bool isLeaving() const { return m_isLeaving; }
    bool confirmDiscard() const { return m_confirmDiscard; }
    const QString& error() const { return m_error; }
    // "Edit automation" once the catalog holds the rule, else "Create automation".
    QString title() const;
    QString subtitle() const;

    // Saves the trimmed rule and its assignments; the editor closes only when the catalog stored
    // them. A refusal (the managed deployment holds the Space) or a failed write keeps the editor
    // open with the sentence in `error()`.
    CameraAutomationCatalog::EditResult save();
    void requestClose();
    void keepEditing();
    void discardAndClose();

    // General.
    void setName(const QString& name);
    void setEnabled(bool enabled);

    // Timing and source.
    std::optional<LearnedCameraEventType> learnedType() const;
    QString eventTitle() const;
    QString timingSummary() const;
    QString timingText() const;
    QStringList sourceOptions() const;
    QString sourceLabel(const QString& sourceID) const;
    bool newDetectionsSelected() const;
    void toggleNewDetections();
    void togglePhase(CameraEventPhase phase);
    void setSourceID(const std::optional<QString>& sourceID);
    bool showTiming() const { return m_showTiming; }
    void setShowTiming(bool show);
    bool showTechnicalDetails() const { return m_showTechnicalDetails; }
    void setShowTechnicalDetails(bool show);

    // Filters.
    QStringList availableFieldPaths() const;
    QString filtersTitle() const;
    QString filtersDetail() const;
    void addCondition();
    void removeCondition(const QUuid& id);
    // Replaces the condition with the same identifier.
    void setCondition(const CameraEventCondition& condition);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool show);

    // Actions.
    std::optional<CameraActionDefinition> action(const QUuid& actionID) const;
    // Whether the automation runs this action already: each action runs once per event.
    bool isAssigned(const QUuid& actionID) const;
    // Adds the action once; an action the automation already has changes nothing.
    void addAssignment(const CameraActionDefinition& action);
    void removeAssignment(const QUuid& id);
    // Replaces the assignment with the same identifier.
    void setAssignment(const CameraActionAssignment& assignment);
    bool isExpanded(const QUuid& assignmentID) const { return m_expandedAssignments.contains(assignmentID); }
    void setExpanded(const QUuid& assignmentID, bool expanded);
    bool showActionLibrary() const { return m_showActionLibrary; }
    void setShowActionLibrary(bool show);
    // "1 action", "2 actions"; empty without assignments.
    QString actionsPillTitle() const;
    QString libraryTitle() const;
    const std::optional<CameraActionDefinition>& inlineAction() const { return m_inlineAction; }
    void startInlineAction();
    // The inline editor closed for `action`: adds its assignment when the catalog holds it now.
    void finishInlineAction(const CameraActionDefinition& action);

    // Sample check.
    std::optional<CameraEvent> selectedSample() const;
    const std::optional<QUuid>& sampleID() const { return m_sampleID; }
    void setSampleID(const std::optional<QUuid>& sampleID);
    bool sampleMatches() const;
    QString sampleCheckMessage(const CameraEvent& sample) const;
    // The picker row of one sample: its phase, " · ", its date and its time with seconds.
    static QString sampleOptionTitle(const CameraEvent& sample);

Q_SIGNALS:
    void changed();
    // The report the workspace guards its navigation with.
    void unsavedChangesChanged(bool unsaved);
    void confirmDiscardChanged(bool shown);
    void inlineActionChanged();

private:
    void setRule(CameraEventRule rule);
    void setAssignments(QList<CameraActionAssignment> assignments);
    void publish();
    void close();

    Inputs m_inputs;
    QList<CameraActionAssignment> m_originalAssignments;
    CameraEventRule m_rule;
    QList<CameraActionAssignment> m_assignments;
    QSet<QUuid> m_expandedAssignments;
    bool m_showTiming = false;
    bool m_showFilters = false;
    bool m_showActionLibrary = false;
    bool m_showTechnicalDetails = false;
    std::optional<QUuid> m_sampleID;
    bool m_isSaving = false;
    bool m_isLeaving = false;
    bool m_confirmDiscard = false;
    QString m_error;
    std::optional<CameraActionDefinition> m_inlineAction;
    bool m_reported = false;
};

} // namespace orlentis
