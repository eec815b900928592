#pragma once

#include "OrlentisAutomation/ActionEditorModel.h"
#include "OrlentisAutomation/SpeechVoiceOptions.h"
#include "OrlentisDesign/CoalescedCall.h"

#include "OrlentisShellSeams/WorkspacePages.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMessageBox;
class QSlider;
class QVBoxLayout;

namespace orlentis {

class ActionDurationControl;
class ActionTemplateEditor;
class DesignLabel;
class SymbolView;
class WorkspaceButton;

// The sections of the action editor over an `ActionEditorModel`: the type section, the name and
// kind panels, and the side column (live preview, repeat timeout, assignments, messages). Values
// update in place; the sections are rebuilt from the event loop only when the set of controls
// changes (kind, type choices, disclosure, header rows, method panel, samples). The rule editor
// embeds it for inline action creation.
class ActionEditorForm final : public QWidget {
    Q_OBJECT

public:
    // The installed voices, or nothing when they could not be listed.
    using VoiceListing = std::optional<QList<SpeechVoiceOptions::Voice>>;
    // Asks for the installed voices: `ready` runs on this thread once they are known, at once or
    // later, unless `context` is gone by then. Listing them takes seconds and never happens on
    // this thread.
    using VoiceSource = std::function<void(QObject* context, std::function<void(const VoiceListing&)> ready)>;

    // `voices` gives the installed voices (the speech helper's, through the session's list, when
    // empty).
    explicit ActionEditorForm(ActionEditorModel* model, VoiceSource voices = {}, QWidget* parent = nullptr);

    ActionEditorModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString structureKey() const;
    void scheduleRebuild();
    void rebuild();
    // Gives the keyboard focus the old body had to the same control of the new one, else to the
    // chosen kind's tile, else to the name.
    void restoreFocus();
    void refresh();
    QWidget* buildTypeSection();
    QWidget* buildMainColumn();
    QWidget* buildSideColumn();
    QWidget* buildKindPanel();
    QWidget* buildDestination();
    QWidget* buildAdvanced(const std::function<void(QVBoxLayout*)>& content);
    QWidget* buildSampleChooser();
    QWidget* buildRequestPanels();
    QWidget* buildSpeechSettings();
    void updateColumns();
    void updateSamplePickers();
    void updateDestinations();
    void requestVoices();
    void updateVoicePicker();

    struct DestinationTile {
        CameraActionDestination destination;
        QPointer<QAbstractButton> option;
        SymbolView* symbol = nullptr;
        DesignLabel* label = nullptr;
        SymbolView* check = nullptr;
    };

    ActionEditorModel* m_model;
    VoiceSource m_voices;
    bool m_voicesRequested = false;
    // Empty until the voices are known; the picker shows that they are loading meanwhile.
    std::optional<QList<SpeechVoiceOptions::Voice>> m_voiceList;
    QString m_builtKey;
    // The control that had focus when its body was rebuilt: by object name and place among its like.
    struct PendingFocus {
        QString name;
        qsizetype index = -1;
    };
    std::optional<PendingFocus> m_pendingFocus;
    CoalescedCall m_rebuild{this, [this] { rebuild(); }};
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;
    QBoxLayout* m_columns = nullptr;
    QPointer<QGridLayout> m_kindGrid;
    QList<QPointer<QWidget>> m_kindCards;
    // Controls updated in place.
    QPointer<QLineEdit> m_name;
    QPointer<DesignLabel> m_nameProblem;
    QPointer<QLineEdit> m_url;
    QPointer<QWidget> m_urlPreviewBlock;
    QPointer<DesignLabel> m_urlPreview;
    QPointer<DesignLabel> m_urlWarning;
    QPointer<ActionTemplateEditor> m_speechText;
    QPointer<ActionTemplateEditor> m_bodyEditor;
    QPointer<DesignLabel> m_livePreview;
    QPointer<DesignLabel> m_liveError;
    QPointer<ActionDurationControl> m_recording;
    QPointer<ActionDurationControl> m_repeat;
    QPointer<ActionDurationControl> m_requestTimeout;
    QPointer<QComboBox> m_method;
    QPointer<QComboBox> m_retries;
    QPointer<DesignLabel> m_retryCaption;
    QPointer<QComboBox> m_voice;
    QPointer<QSlider> m_volume;
    QPointer<DesignLabel> m_volumeText;
    QPointer<DesignLabel> m_validation;
    QPointer<DesignLabel> m_error;
    QList<QPointer<QComboBox>> m_samplePickers;
    QList<DestinationTile> m_destinations;
};

// The page of one action: header with Back, Cancel and Save, the form, the "Unsaved changes" bar
// and the "Discard action changes?" question. It reports unsaved changes to the workspace.
class CameraActionEditorView final : public HostedPage {
    Q_OBJECT

public:
    // The view owns the model when it has no parent.
    explicit CameraActionEditorView(ActionEditorModel* model, ActionEditorForm::VoiceSource voices = {},
                                    QWidget* parent = nullptr);

    bool hasUnsavedChanges() const override { return m_model->hasUnsavedChanges(); }
    ActionEditorModel* model() const { return m_model; }
    ActionEditorForm* form() const { return m_form; }
    QMessageBox* alert() const { return m_alert; }

private:
    void refresh();
    void updateAlert();

    ActionEditorModel* m_model;
    ActionEditorForm* m_form = nullptr;
    DesignLabel* m_title = nullptr;
    WorkspaceButton* m_headerSave = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_barLine = nullptr;
    WorkspaceButton* m_barCancel = nullptr;
    WorkspaceButton* m_barSave = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
