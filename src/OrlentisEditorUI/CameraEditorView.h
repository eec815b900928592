#pragma once

#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisEditorUI/AttachedCameraSettingsView.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

class QDialog;
class QVBoxLayout;

namespace orlentis {

class AttachedCameraSettingsView;
class CameraConnectionPicker;
class CameraEditorDiscovery;
class CameraEditorSidePanel;
class CameraNameSection;
class CameraPTZSection;
class CameraStreamingSection;
class ConnectionSection;
class DesignLabel;
class WorkspaceButton;
class WorkspacePage;
class WorkspacePageHeader;

// The page on which a user adds a camera of any kind or changes a saved one. With `onClose` in
// its inputs it is a workspace page (header with Cancel and Save, the sections and the side
// panel in two columns from a body width of 900, else one column of at most 760); without it, it
// is the content of a dialog (`makeDialog`) with the sections over the side panel and Cancel and
// Save at the bottom. The state and rules are the editor model's; the page only shows them.
class CameraEditorView : public QWidget {
    Q_OBJECT

public:
    // What shows next to (or below) the sections.
    enum class SidePanel { none, discovery, onvifDetails, uniFiProtectDetails, rhombusDetails, attachedCameras };

    static constexpr int kMaximumPageWidth = 1320;
    static constexpr int kTwoColumnWidth = 900;
    static constexpr int kSingleColumnMaximumWidth = 760;
    static constexpr int kColumnSpacing = 24;
    static constexpr int kSectionSpacing = 20;
    static constexpr QSize kSheetMinimumSize{560, 620};
    static constexpr QSize kSheetIdealSize{620, 760};

    explicit CameraEditorView(CameraEditorModel::Inputs inputs, QWidget* parent = nullptr);
    ~CameraEditorView() override;

    // The sheet presentation in its own dialog: it closes itself after a save or a cancel.
    static QDialog* makeDialog(CameraEditorModel::Inputs inputs, QWidget* parent);

    CameraEditorModel& model() { return *m_model; }
    static SidePanel sidePanel(const CameraEditorModel& model);
    SidePanel sidePanel() const { return sidePanel(*m_model); }
    // The body's last laid-out width (0 before the first layout).
    int pageWidth() const { return m_pageWidth; }
    bool showsSidePanelBeside() const;
    bool hasUnsavedChanges() const;

    // The headers of the sections shown now, top to bottom (the kind picker is "Connection kind").
    QStringList sectionHeaders() const;
    QWidget* body() const;
    QWidget* sectionsColumn() const { return m_sections; }
    // Where the side panel stands (its content follows `sidePanel`).
    QWidget* sidePanelSlot() const { return m_sidePanel; }
    WorkspaceButton* saveButton() const { return m_save; }
    WorkspaceButton* cancelButton() const { return m_cancel; }
    CameraConnectionPicker* kindPicker() const { return m_picker; }
    CameraNameSection* nameSection() const { return m_name; }
    ConnectionSection* connectionSection() const { return m_connection; }
    CameraStreamingSection* streamingSection() const { return m_streaming; }
    CameraPTZSection* ptzSection() const { return m_ptz; }
    AttachedCameraSettingsView* attachedSection() const { return m_attached; }

    // Cancel: the workspace host decides (it may hold the page for unsaved changes); the dialog
    // dismisses itself.
    void close();
    void save();

Q_SIGNALS:
    void unsavedChangesChanged(bool unsaved);
    // The dialog form is done (saved or cancelled); its sheet closes.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Body;
    friend class Body;

    void refresh();
    void rebuildSidePanel();
    void bodyWidthChanged(int width);

    CameraEditorModel* m_model;
    std::function<void(bool)> m_onClose;
    WorkspacePage* m_page = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    Body* m_body = nullptr;
    QWidget* m_sections = nullptr;
    QWidget* m_sidePanel = nullptr;
    QVBoxLayout* m_sidePanelLayout = nullptr;
    CameraConnectionPicker* m_picker = nullptr;
    CameraNameSection* m_name = nullptr;
    QPointer<AttachedCameraSettingsView> m_attached;
    ConnectionSection* m_connection = nullptr;
    CameraStreamingSection* m_streaming = nullptr;
    CameraPTZSection* m_ptz = nullptr;
    WorkspaceButton* m_save = nullptr;
    WorkspaceButton* m_cancel = nullptr;
    DesignLabel* m_saveError = nullptr;
    int m_pageWidth = 0;
    bool m_appeared = false;
    bool m_lastUnsaved = false;
    CameraEditorDiscovery* m_discovery = nullptr;
    CameraEditorSidePanel* m_sidePanelContent = nullptr;
};

} // namespace orlentis
