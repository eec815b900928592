#pragma once

#include <QMainWindow>
#include <QUuid>

class QListWidget;

namespace orlentis {

class AutoStartController;
class AutoStartPreferences;
class CameraCatalog;
class CameraGroupCatalog;

// The main library window ("Orlentis"). Until the workspace exists it lists the cameras and
// groups of the active Space (activating one opens its playback window) and serves Auto Start
// launch requests, as the workspace will.
class LibraryWindow : public QMainWindow {
    Q_OBJECT

public:
    struct Context {
        CameraCatalog* cameras = nullptr;
        CameraGroupCatalog* groups = nullptr;
        AutoStartController* autoStart = nullptr;
        AutoStartPreferences* autoStartPreferences = nullptr;
    };

    explicit LibraryWindow(Context context, QWidget* parent = nullptr);

Q_SIGNALS:
    void openCameraRequested(const QUuid& cameraID);
    void openGroupRequested(const QUuid& groupID);

private:
    void rebuild();
    void serveAutoStart();

    Context m_context;
    QListWidget* m_list;
};

} // namespace orlentis
