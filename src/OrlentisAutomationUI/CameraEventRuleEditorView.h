#pragma once

#include "OrlentisAutomation/RuleEditorState.h"
#include "OrlentisDesign/CoalescedCall.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orlentis {

class CameraActionAssignmentCard;
class CameraEventConditionEditor;
class DesignLabel;
class RuleEditorDisclosure;
class ToggleSwitch;
class WorkspaceGrid;
class WorkspaceButton;
class WorkspacePage;
class WorkspacePanel;

// The rule editor page: header, name and switch, the "When", "Only if" and sample panels beside the
// actions, the error banner and the unsaved-changes bar under the scrolling page. It shows a
// `RuleEditorState`; sections whose set of controls changed are built again from the event loop,
// the rest is updated in place.
class CameraEventRuleEditorView final : public HostedPage {
    Q_OBJECT
public:
    // The page where an action created inline is edited; it saves the action into the catalog
    // itself and calls `onClose` when it leaves, saved or not.
    using InlineActionPage = std::function<QWidget*(CameraAutomationCatalog& catalog, const CameraRecord& camera,
                                                    const CameraActionDefinition& action, std::function<void()> onClose)>;

    struct Options {
        // The action's name and kind when empty.
        InlineActionPage inlineActionPage;
    };

    static constexpr int kMaximumWidth = 1320;
    static constexpr int kColumnSpacing = 24;
    static constexpr int kEventColumnMinimum = 350;
    static constexpr int kEventColumnMaximum = 460;
    static constexpr int kActionsColumnMinimum = 380;

    CameraEventRuleEditorView(RuleEditorState::Inputs inputs, Options options = {}, QWidget* parent = nullptr);
    ~CameraEventRuleEditorView() override;

    // The rule's edits, and those of an action being created inline.
    bool hasUnsavedChanges() const override { return m_state.reportsUnsavedChanges() || m_inlineUnsaved; }
    RuleEditorState& state() { return m_state; }
    // The discard question while it shows.
    QMessageBox* alert() const { return m_alert; }
    QWidget* unsavedBar() const { return m_bar; }
    bool columnsSideBySide() const { return m_sideBySide; }

    // The name and kind of a new action, saved through the catalog.
    static InlineActionPage basicInlineActionPage();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildRulePage();
    QWidget* buildBar();
    void scheduleRefresh();
    void refresh();
    void buildWhen(QVBoxLayout* layout);
    void buildFilters(QVBoxLayout* layout);
    void buildSample(QVBoxLayout* layout);
    void buildActions(QVBoxLayout* layout);
    void updateFilters();
    void updateActions();
    void updateLibrary();
    void updateArrangement();
    void updateInlineAction();
    // Gives the keyboard focus back to the visible "Create action" once the rule's page shows again.
    void focusCreateAction();
    void updateAlert();
    void updateUnsavedReport();

    RuleEditorState m_state;
    Options m_options;
    QStackedWidget* m_stack = nullptr;
    WorkspacePage* m_page = nullptr;
    QPointer<QWidget> m_inlinePage;
    QWidget* m_bar = nullptr;
    DesignLabel* m_title = nullptr;
    QList<WorkspaceButton*> m_saveButtons;
    QList<WorkspaceButton*> m_cancelButtons;
    QWidget* m_general = nullptr;
    QLineEdit* m_name = nullptr;
    DesignLabel* m_nameProblem = nullptr;
    ToggleSwitch* m_enabled = nullptr;
    DesignLabel* m_pausedNote = nullptr;
    QBoxLayout* m_nameRow = nullptr;
    QWidget* m_columns = nullptr;
    QBoxLayout* m_columnsLayout = nullptr;
    QWidget* m_eventColumn = nullptr;
    QWidget* m_banner = nullptr;
    DesignLabel* m_bannerText = nullptr;
    QBoxLayout* m_barLayout = nullptr;
    WorkspacePanel* m_samplePanel = nullptr;
    DesignLabel* m_saveHint = nullptr;
    // What each section shows, updated in place on every change; sections are built once.
    std::vector<std::function<void()>> m_updaters;
    QWidget* m_conditionsBox = nullptr;
    QVBoxLayout* m_conditionRows = nullptr;
    QHash<QUuid, CameraEventConditionEditor*> m_conditionEditors;
    QVBoxLayout* m_cardRows = nullptr;
    QHash<QUuid, CameraActionAssignmentCard*> m_cards;
    WorkspacePanel* m_library = nullptr;
    QWidget* m_libraryEmpty = nullptr;
    QWidget* m_libraryChoices = nullptr;
    RuleEditorDisclosure* m_libraryDisclosure = nullptr;
    WorkspaceGrid* m_libraryGrid = nullptr;
    QHash<QUuid, QAbstractButton*> m_libraryTiles;
    // The inline action page's own report of unsaved edits, and the report last sent.
    bool m_inlineUnsaved = false;
    bool m_reportedUnsaved = false;
    // Conditions whose free-text path entry is open.
    QSet<QUuid> m_shownPaths;
    // Cards whose "Repeat limit" is open, seeded from the override when first shown.
    QHash<QUuid, bool> m_shownTimeouts;
    bool m_sideBySide = true;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
