#pragma once

#include "Models/CameraConnectionKind.h"
#include "OrlentisEditorUI/EditorSection.h"

#include <QPointer>

class QHBoxLayout;
class QLineEdit;

namespace orlentis {

class CameraDiscoveryRow;
class CameraEditorModel;
class DesignLabel;
class EditorTextField;
class ElidedLabel;
class RevealingPasswordField;
class WorkspaceButton;

// The connection section of every kind but attached: the discovery button, the endpoint (typed
// for ONVIF and RTSP, a chosen camera's name for UniFi Protect and Rhombus), the credentials, and
// Connect or Reload Streams. The endpoint field edits the draft only; the editor commits it when
// the field loses focus, on Connect and Save, and when discovery opens.
class ConnectionSection : public EditorSection {
    Q_OBJECT

public:
    explicit ConnectionSection(CameraEditorModel& model, QWidget* parent = nullptr);

    // `discoveryInPanel`: the side panel shows discovery already, so the button is not repeated.
    void refresh(bool discoveryInPanel);

    CameraDiscoveryRow* discoveryButton() const { return m_discovery; }
    // The discovery button with its divider, hidden together.
    QWidget* discoveryRow() const { return m_discoveryHolder; }
    QLineEdit* endpointField() const { return m_endpointField; }
    EditorTextField* usernameField() const { return m_username; }
    DesignLabel* usernameProblemNote() const { return m_usernameProblem; }
    RevealingPasswordField* passwordField() const { return m_password; }
    WorkspaceButton* connectButton() const { return m_connect; }
    WorkspaceButton* reloadButton() const { return m_reload; }
    QString endpointLabel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CameraEditorModel> m_model;
    QWidget* m_discoveryHolder;
    CameraDiscoveryRow* m_discovery = nullptr;
    CameraConnectionKind m_discoveryKind = CameraConnectionKind::onvif;
    QWidget* m_discoveryDivider;
    QHBoxLayout* m_endpointLayout = nullptr;
    DesignLabel* m_endpointTitle;
    QLineEdit* m_endpointField;
    ElidedLabel* m_endpointText;
    EditorTextField* m_username;
    DesignLabel* m_usernameProblem;
    RevealingPasswordField* m_password;
    DesignLabel* m_credentialsNote;
    QWidget* m_connectRow;
    WorkspaceButton* m_connect;
    QWidget* m_reloadRow;
    WorkspaceButton* m_reload;
    std::optional<int> m_lastFocus;
    // Set while Return in the address connects: the field keeps the focus it typed in.
    bool m_connectingFromField = false;
};

} // namespace orlentis
