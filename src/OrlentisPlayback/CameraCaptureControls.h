#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orlentis {

class CameraCaptureController;

// The snapshot and record buttons of the control panel, with the controller's status message.
// A new capture needs a streaming camera; a running recording can be stopped at any time.
class CameraCaptureControls : public QWidget {
    Q_OBJECT

public:
    CameraCaptureControls(CameraCaptureController& capture, bool isStreaming, QWidget* parent = nullptr);

    void setStreaming(bool streaming);
    QPushButton* snapshotButton() const { return m_snapshot; }
    QPushButton* recordButton() const { return m_record; }

private:
    void refresh();

    QPointer<CameraCaptureController> m_capture;
    bool m_isStreaming;
    QPushButton* m_snapshot;
    QPushButton* m_record;
    QLabel* m_message;
};

} // namespace orlentis
