#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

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
    // A managed policy without captures: no new capture starts, and the buttons say why.
    void setUnavailableReason(const std::optional<QString>& reason);
    QPushButton* snapshotButton() const { return m_snapshot; }
    QPushButton* recordButton() const { return m_record; }
    // Under a message about a saved capture: open the file, or its folder in the file manager.
    QPushButton* openButton() const { return m_open; }
    QPushButton* showInFolderButton() const { return m_showInFolder; }

private:
    void refresh();

    QPointer<CameraCaptureController> m_capture;
    bool m_isStreaming;
    std::optional<QString> m_unavailable;
    QPushButton* m_snapshot;
    QPushButton* m_record;
    QLabel* m_message;
    QWidget* m_savedActions;
    QPushButton* m_open;
    QPushButton* m_showInFolder;
};

} // namespace orlentis
