#pragma once

#include "OrlentisEditorUI/EditorSection.h"

#include <QPointer>

namespace orlentis {

class CameraEditorModel;
class PTZSpeedControls;

// The "Pan, tilt and zoom" section: the camera's speed factors and what they mean.
class CameraPTZSection : public EditorSection {
    Q_OBJECT

public:
    explicit CameraPTZSection(CameraEditorModel& model, QWidget* parent = nullptr);

    void refresh();
    PTZSpeedControls* controls() const { return m_controls; }

private:
    QPointer<CameraEditorModel> m_model;
    PTZSpeedControls* m_controls;
};

} // namespace orlentis
