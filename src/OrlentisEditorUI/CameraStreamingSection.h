#pragma once

#include "OrlentisEditorUI/EditorSection.h"

#include <QPointer>

class QAbstractButton;
class QButtonGroup;

namespace orlentis {

class CameraEditorModel;
class ToggleSwitch;

// The "Streaming" section: the RTSP transport (TCP or UDP), or for a UniFi Protect camera the
// SRTP switch with its note. Follows the editor's kind and values.
class CameraStreamingSection : public EditorSection {
    Q_OBJECT

public:
    explicit CameraStreamingSection(CameraEditorModel& model, QWidget* parent = nullptr);

    void refresh();
    QAbstractButton* transportButton(int index) const;
    ToggleSwitch* srtpSwitch() const { return m_srtp; }

private:
    void styleSegments();

    QPointer<CameraEditorModel> m_model;
    QWidget* m_transportRow;
    QButtonGroup* m_transport;
    QWidget* m_srtpRow;
    QWidget* m_srtpNote;
    ToggleSwitch* m_srtp;
};

} // namespace orlentis
