#include "OrlentisEditorUI/CameraPTZSection.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisEditorUI/PTZSpeedControls.h"

namespace orlentis {

CameraPTZSection::CameraPTZSection(CameraEditorModel& model, QWidget* parent)
    : EditorSection(tr("Pan, tilt and zoom"), parent)
    , m_model(&model)
    , m_controls(new PTZSpeedControls)
{
    setObjectName(QStringLiteral("camera.ptzSection"));
    addRow(m_controls);
    addRow(note(tr("How fast the camera moves for cameras that can pan, tilt or zoom, as a share of its own top "
                   "speed. Switch PTZ on from the camera's playback controls.")));
    connect(m_controls, &PTZSpeedControls::speedsChanged, this, [this](const PTZSpeeds& speeds) {
        if (m_model)
            m_model->setPTZSpeeds(speeds);
    });
    refresh();
}

void CameraPTZSection::refresh()
{
    if (m_model)
        m_controls->setSpeeds(m_model->ptzSpeeds());
}

} // namespace orlentis
