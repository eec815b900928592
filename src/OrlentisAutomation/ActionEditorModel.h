#pragma once

#include "OrlentisAutomation/ActionHeaderEntry.h"

#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraRecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace orlentis {

// The action editor's state without widgets: a private working copy of one action and of its
// header rows, what the page derives from them (title, validation, previews, assignments) and
// saving, cancelling and discarding. The rule editor embeds the same model to create an action
// inline. Main thread only.
//
// A save runs the catalog edit from the event loop and judges it by that edit's own outcome: a
// refused or failed write keeps the editor open with the sentence. `onClose` runs at most once;
// a save that completes after the editor closed is dropped by its generation.
class ActionEditorModel final : public QObject {
    Q_OBJECT

public:
    // `onClose` is how the editor leaves (the workspace's Back, or the rule editor's return).
    ActionEditorModel(CameraAutomationCatalog* catalog, QList<CameraRecord> cameras, CameraActionDefinition action,
                      std::function<void()> onClose, QObject* parent = nullptr);

    const CameraActionDefinition& action() const { return m_action; }
    const CameraActionDefinition& originalAction() const { return m_originalAction; }
    const QList<ActionHeaderEntry>& headers() const { return m_headers; }
    const QList<CameraRecord>& cameras() const { return m_cameras; }
    CameraAutomationCatalog* catalog() const { return m_catalog; }

    // Edits of the working copy; each publishes `changed`.
    void edit(const std::function<void(CameraActionDefinition&)>& change);
    void selectKind(CameraActionKind kind);
    void addHeader();
    void removeHeader(const QUuid& id);
    void setHeaderName(const QUuid& id, const QString& name);
    void setHeaderValue(const QUuid& id, const QString& value);

    bool isExistingAction() const;
    bool hasUnsavedChanges() const;
    std::optional<QString> validationMessage() const;
    // What is wrong with the name as typed, shown under the name field.
    std::optional<QString> nameProblem() const;
    // The side column shows the validation message once a name has been typed, unless it is the
    // name's own problem, which shows under the name.
    bool showsValidationMessage() const;
    // "Edit action" or "Create an action".
    QString title() const;
    // "Saving…" or "Save action".
    QString saveTitle() const;
    bool canSave() const { return !m_saving && !validationMessage(); }

    bool showingTypeChoices() const { return m_showingTypeChoices; }
    void setShowingTypeChoices(bool showing);
    bool showingAdvanced() const { return m_showingAdvanced; }
    void setShowingAdvanced(bool showing);
    // "Camera audio", "Headers, retries, and request timeout", "Voice and volume", "Additional options".
    static QString advancedSummary(CameraActionKind kind);

    // The preview: the chosen sample (none: the example event) and the context every template
    // preview and field list reads.
    const std::optional<QUuid>& sampleID() const { return m_sampleID; }
    void setSampleID(const std::optional<QUuid>& id);
    QList<CameraEvent> samples() const;
    EventValue previewContext() const;
    QStringList previewFields() const;
    // The speech text rendered, or the renderer's message.
    std::expected<QString, QString> speechPreview() const;
    // The request address rendered, when it renders.
    std::optional<QString> urlPreview() const;
    // The renderer's message under the address field when it does not render (never blocks saving).
    std::optional<QString> urlWarning() const;
    // The body as it would be sent ("The complete event will be sent." for none), and its error.
    std::optional<QString> bodyPreview() const;
    std::optional<QString> bodyError() const;
    // Whether the method shows the sample chooser alone (exactly "GET" or "HEAD").
    bool showsPreviewEventPanel() const;

    // The assignments that use the action, and each one's rule (none for a deleted rule).
    QList<CameraActionAssignment> assignments() const;
    struct AssignmentRow {
        QString cameraName;
        QString ruleName;
    };
    QList<AssignmentRow> assignmentRows() const;

    bool isSaving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }
    bool showingDiscardConfirmation() const { return m_showingDiscardConfirmation; }
    bool isClosed() const { return m_closed; }

    // Saves the working copy (trimmed name, header rows as a dictionary) unless it is invalid.
    void save();
    // Closes at once without edits, else asks "Discard action changes?".
    void cancel();
    // The question's answers.
    void keepEditing();
    void discardChanges();

Q_SIGNALS:
    // Any state changed: values update in place.
    void changed();
    void unsavedChangesChanged(bool unsaved);

private:
    void publish();
    void close();
    void finishSave(quint64 generation, const CameraAutomationCatalog::EditResult& result);

    QPointer<CameraAutomationCatalog> m_catalog;
    QList<CameraRecord> m_cameras;
    std::function<void()> m_onClose;
    CameraActionDefinition m_originalAction;
    QList<ActionHeaderEntry> m_originalHeaders;
    CameraActionDefinition m_action;
    QList<ActionHeaderEntry> m_headers;
    std::optional<QUuid> m_sampleID;
    bool m_showingTypeChoices = false;
    bool m_showingAdvanced = false;
    bool m_showingDiscardConfirmation = false;
    bool m_saving = false;
    bool m_closed = false;
    bool m_lastUnsaved = false;
    quint64 m_generation = 0;
    std::optional<QString> m_error;
};

} // namespace orlentis
