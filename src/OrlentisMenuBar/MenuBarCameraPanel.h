#pragma once

#include "OrlentisMenuBar/MenuBarPanelModel.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace orlentis {

class CameraCatalog;
class MenuBarCameraGrid;
class MenuBarPreferences;
class SettingsRequests;
class UniFiProtectSystemCatalog;
class WorkspaceButton;

// The content of the tray panel: "No Cameras", "No Cameras Chosen" or the chosen cameras live,
// over a footer with "Open Orlentis" and "Settings…". It feeds its model the chosen cameras and
// opens or closes it as the window it sits in is shown or hidden. Every action that leaves the
// panel stops its sessions and closes the window before it opens anything. Main thread only.
class MenuBarCameraPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kEmptyWidth = 380;

    struct Context {
        MenuBarPreferences* preferences = nullptr;
        CameraCatalog* catalog = nullptr;
        UniFiProtectSystemCatalog* uniFiSystemCatalog = nullptr;
        SettingsRequests* settingsRequests = nullptr;
        std::function<void()> showLibraryWindow;
        std::function<void(const QUuid& cameraID)> openCameraWindow;
        MenuBarPanelModel::SessionFactory makeSession; // empty: real playback
    };

    explicit MenuBarCameraPanel(Context context, QWidget* parent = nullptr);
    ~MenuBarCameraPanel() override;

    MenuBarPanelModel& model() { return *m_model; }
    MenuBarCameraGrid* grid() const { return m_grid; }
    // "noCameras", "noCamerasChosen" or "grid".
    QString contentState() const { return m_state; }

    void closePanel();
    void openLibrary();
    void openSettings(const std::optional<QString>& section);
    void openCameraWindow(const CameraRecord& camera);

Q_SIGNALS:
    // The panel wants its window closed (the window's owner hides it).
    void closeRequested();
    // The content's size changed (the window follows it).
    void contentResized();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeEmptyState(const QString& symbol, const QString& title, const QString& message,
                            const QString& buttonTitle, std::function<void()> action);
    void evaluate();
    void watchWindow();
    void reportVisibility();

    Context m_context;
    MenuBarPanelModel* m_model;
    QStackedLayout* m_content;
    QWidget* m_noCameras;
    QWidget* m_noneChosen;
    MenuBarCameraGrid* m_grid;
    QString m_state;
    std::optional<MenuBarPanelInputs> m_lastInputs;
    QPointer<QWidget> m_window;
    bool m_isBeingDestroyed = false;
};

} // namespace orlentis
