#pragma once

#include "OrlentisEditorUI/EditorSection.h"

#include <QPointer>

class QComboBox;

namespace orlentis {

class CameraEditorModel;
class DesignLabel;
class ToggleSwitch;
class WorkspaceButton;

// The "Attached camera" section: which camera and host device the reference names, the find of
// this computer's cameras, the video format and microphone of the chosen camera, and why a
// camera cannot be used here. Finds run when the section is first shown, when a capture device
// comes or goes (without asking for access) and from the find button (asking first).
class AttachedCameraSettingsView : public EditorSection {
    Q_OBJECT

public:
    explicit AttachedCameraSettingsView(CameraEditorModel& model, QWidget* parent = nullptr);

    void refresh();
    // The saved camera belongs to another computer (or names none) while this one is known.
    bool isOnAnotherHost() const;

    WorkspaceButton* findButton() const { return m_find; }
    QComboBox* formatPicker() const { return m_formats; }
    ToggleSwitch* microphoneSwitch() const { return m_microphone; }
    DesignLabel* statusLabel() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void formatChosen(int index);

    QPointer<CameraEditorModel> m_model;
    QWidget* m_cameraRow;
    DesignLabel* m_cameraName;
    QWidget* m_hostRow;
    DesignLabel* m_hostName;
    DesignLabel* m_notHere;
    WorkspaceButton* m_find;
    DesignLabel* m_disconnected;
    QWidget* m_formatRow;
    QComboBox* m_formats;
    QWidget* m_microphoneRow;
    ToggleSwitch* m_microphone;
    DesignLabel* m_microphoneNote;
    DesignLabel* m_status;
    bool m_shownOnce = false;
    bool m_filling = false;
};

} // namespace orlentis
