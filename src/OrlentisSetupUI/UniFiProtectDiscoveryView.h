#pragma once

#include "OrlentisSetupUI/UniFiProtectDiscoveryModel.h"

#include <QPointer>

#include <functional>
#include <QWidget>

class QLineEdit;
class QMessageBox;
class QVBoxLayout;

namespace orlentis {

class CameraSetupSheet;
class WorkspaceButton;

// The UniFi Protect page of the add-camera flow: the configured consoles with their cameras, the
// consoles found on the local network, and the sheets that add or edit a console. Choosing a
// camera calls `Inputs::onSelect` with the whole candidate; as a sheet (`embedded` false) the
// page then asks to close with `dismissRequested()`, embedded in another page it stays.
//
// The page starts console browsing and a list load when it is shown and ends the load when it is
// hidden; a choice or stream enabling still running when the page is hidden or destroyed is
// abandoned, so `onSelect` is never called for a page that is gone.
class UniFiProtectDiscoveryView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{560, 460};
    static constexpr QSize kIdealSize{620, 560};

    explicit UniFiProtectDiscoveryView(UniFiProtectDiscoveryModel::Inputs inputs, QWidget* parent = nullptr);
    ~UniFiProtectDiscoveryView() override;

    UniFiProtectDiscoveryModel& model() { return *m_model; }

    // Makes the page for the camera editor's discovery (its `uniFiProtectView` option): embedded in
    // the side panel or as the sheet's view, calling `onSelect` with the chosen camera.
    static std::function<QWidget*(bool embedded, std::function<void(const UniFiProtectCameraCandidate&)> onSelect)> maker(
        CameraCatalog* catalog, UniFiProtectSystemCatalog* systemCatalog, UniFiProtectDiscoveryStore* discovery,
        CameraSetupConnections connections = CameraSetupConnections::standard());

    // Shows the page in a window-modal sheet over `parent` ("UniFi Protect", "Done" to leave).
    static CameraSetupSheet* present(QWidget* parent, UniFiProtectDiscoveryModel::Inputs inputs);

Q_SIGNALS:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleUpdate();
    void apply();
    void rebuildContent();
    QWidget* makeSystemSection(const UniFiProtectCameraListState& state);
    QWidget* makeCameraCell(const UniFiProtectDiscoveryModel::Cell& cell);
    QWidget* makeConsolesSection();
    void updateAlerts();
    void updateEditorSheet();

    UniFiProtectDiscoveryModel* m_model = nullptr;
    QVBoxLayout* m_content = nullptr;
    QLineEdit* m_search = nullptr;
    WorkspaceButton* m_reload = nullptr;
    WorkspaceButton* m_addSystem = nullptr;
    QPointer<QMessageBox> m_enableConfirmation;
    QPointer<QMessageBox> m_enableErrorBox;
    QPointer<QMessageBox> m_chooseErrorBox;
    QPointer<CameraSetupSheet> m_editorSheet;
    bool m_editorSaved = false;
    bool m_updatePending = false;
    bool m_shown = false;
};

} // namespace orlentis
