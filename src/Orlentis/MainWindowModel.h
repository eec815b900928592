#pragma once

#include "CameraLANSync/LANSyncScheduler.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/LibraryFolder.h"
#include "OrlentisShellSeams/LanSyncOfferSource.h"

#include <QObject>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class AutoStartController;
class AutoStartPreferences;
class CameraCatalog;
class CameraGroupCatalog;
class LibraryFolderCatalog;
class SettingsRequests;

enum class MainWorkspace { cameras, automations, settings };

// The camera editor page: editing a camera, or adding one when `camera` is absent.
struct CameraEditorPage {
    std::optional<CameraRecord> camera;
    // "add", or the edited camera's upper-case identifier: a different identity is a fresh editor.
    QString identity() const;
};

// The item whose playback window is being opened; a camera and a group never compare equal.
struct LaunchTarget {
    enum class Kind { camera, group };
    Kind kind = Kind::camera;
    QUuid id;
    bool operator==(const LaunchTarget&) const = default;
};

// A sheet over the main window; a new identity replaces the sheet shown.
struct Sheet {
    enum class Kind { editGroup, addGroup, autoStart };
    Kind kind = Kind::addGroup;
    std::optional<CameraGroupRecord> group; // the group of `editGroup`
    QString identity() const;
};

// The key of the Auto Start task: any change restarts it.
struct AutoStartAttempt {
    std::optional<QUuid> requestID;
    bool isActive = false;
    std::optional<QString> sheetID;
    bool operator==(const AutoStartAttempt&) const = default;
};

// The state and flows of the main window: the workspace and its unsaved-changes guard, the camera
// editor page, sheets, deletion confirmations, playback launches and Auto Start, settings
// requests, the placement of new items and the library refresh. No widgets: the window shows what
// this holds and forwards the person's choices. Main thread.
class MainWindowModel : public QObject {
    Q_OBJECT

public:
    // How long a play press shows its feedback before the window opens, and after.
    static constexpr std::chrono::milliseconds kLaunchDelay{120};
    static constexpr std::chrono::milliseconds kLaunchSettle{80};
    static constexpr std::chrono::milliseconds kAutoStartDelay{300};

    struct Context {
        CameraCatalog* cameras = nullptr;
        CameraGroupCatalog* groups = nullptr;
        LibraryFolderCatalog* folders = nullptr;
        AutoStartController* autoStart = nullptr;          // may be null
        AutoStartPreferences* autoStartPreferences = nullptr; // may be null
        SettingsRequests* settingsRequests = nullptr;      // may be null
        LanSyncOfferSource* offers = nullptr;               // may be null
        std::shared_ptr<LANSyncScheduler> scheduler = LANSyncScheduler::system();
        // Opens the playback window of a camera ("camera-playback") or group ("group-playback").
        std::function<void(const LaunchTarget&)> openWindow;
        // Reloads the catalogs, then discovery and pre-warming; the model keeps refreshes apart.
        std::function<QCoro::Task<void>()> refreshLibrary;
        // Deletes a confirmed camera with everything that refers to it.
        std::function<QCoro::Task<void>(CameraRecord)> deleteCamera;
    };

    explicit MainWindowModel(Context context, QObject* parent = nullptr);
    ~MainWindowModel() override;

    const Context& context() const { return m_context; }

    MainWorkspace workspace() const { return m_workspace; }
    const std::optional<CameraEditorPage>& cameraEditor() const { return m_cameraEditor; }
    const std::optional<Sheet>& activeSheet() const { return m_activeSheet; }
    const std::optional<LaunchTarget>& launchingTarget() const { return m_launchingTarget; }
    const std::optional<QUuid>& currentFolderID() const { return m_currentFolderID; }
    const std::optional<QString>& folderError() const { return m_folderError; }
    const QString& settingsSection() const { return m_settingsSection; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    const std::optional<MainWorkspace>& pendingWorkspace() const { return m_pendingWorkspace; }
    bool pendingEditorClose() const { return m_pendingEditorClose; }
    bool pendingWindowClose() const { return m_pendingWindowClose; }
    bool pendingQuit() const { return m_pendingQuit; }
    // The discard alert is shown while any request waits for it.
    bool isDiscardAlertShown() const
    {
        return m_pendingWorkspace || m_pendingEditorClose || m_pendingWindowClose || m_pendingQuit;
    }
    const std::optional<CameraRecord>& cameraPendingDeletion() const { return m_cameraPendingDeletion; }
    const std::optional<CameraGroupRecord>& groupPendingDeletion() const { return m_groupPendingDeletion; }
    bool isRefreshing() const { return m_isRefreshing; }
    AutoStartAttempt autoStartAttempt() const;

    // The window was shown for the first time: Auto Start and a pending settings request run.
    void viewShown();

    // The guard.
    void setHasUnsavedChanges(bool unsaved);
    void selectWorkspace(MainWorkspace workspace);
    void closeCameraEditor(bool force);
    // Asks to close the window; false while edits wait for the discard alert.
    bool requestWindowClose();
    // Asks to quit the application; false while edits wait for the discard alert.
    bool requestQuit();
    void discardChanges();
    void keepEditing();

    // Pages, sheets and confirmations.
    void openCameraEditor(const CameraEditorPage& page);
    // Ctrl+N: outside Cameras it first switches there through the guard.
    void addCamera();
    void presentSheet(const Sheet& sheet);
    void dismissSheet();
    void handleSavedCamera(const QUuid& cameraID, const CameraEditorPage& page);
    void placeNewItem(const QUuid& itemID, LibraryItemKind kind);
    void setCurrentFolderID(const std::optional<QUuid>& folderID);
    void clearFolderError();
    void setSettingsSection(const QString& section);
    void openSettings(const std::optional<QString>& section);
    void askToDeleteCamera(const CameraRecord& camera);
    void askToDeleteGroup(const CameraGroupRecord& group);
    // The confirmations' answers, for the record each alert was opened for.
    void confirmCameraDeletion(const CameraRecord& camera);
    void confirmGroupDeletion(const CameraGroupRecord& group);
    void cancelDeletion();

    // Launches.
    void playCamera(const CameraRecord& camera);
    void playGroup(const CameraGroupRecord& group);
    void setLaunchingTarget(const std::optional<LaunchTarget>& target);

    // Starts a refresh unless one runs.
    void refresh();

Q_SIGNALS:
    void workspaceChanged();
    void cameraEditorChanged();
    void activeSheetChanged();
    void launchingTargetChanged();
    void currentFolderIDChanged();
    void folderErrorChanged();
    void settingsSectionChanged();
    void guardChanged();
    void pendingDeletionChanged();
    void refreshingChanged();
    // The discard alert allowed the window to close.
    void windowCloseApproved();
    // The discard alert allowed the application to quit.
    void quitApproved();

private:
    void launchPlayback(const LaunchTarget& target);
    void restartAutoStart();
    void performAutoStart();
    void consumeSettingsRequest();
    void setWorkspace(MainWorkspace workspace);
    void setCameraEditor(const std::optional<CameraEditorPage>& page);
    QCoro::Task<void> runRefresh();

    Context m_context;
    MainWorkspace m_workspace = MainWorkspace::cameras;
    std::optional<CameraEditorPage> m_cameraEditor;
    std::optional<Sheet> m_activeSheet;
    std::optional<LaunchTarget> m_launchingTarget;
    std::optional<QUuid> m_currentFolderID;
    std::optional<QString> m_folderError;
    QString m_settingsSection = QStringLiteral("account");
    bool m_hasUnsavedChanges = false;
    std::optional<MainWorkspace> m_pendingWorkspace;
    bool m_pendingEditorClose = false;
    bool m_pendingWindowClose = false;
    bool m_pendingQuit = false;
    bool m_addCameraAfterSwitch = false;
    std::optional<CameraRecord> m_cameraPendingDeletion;
    std::optional<CameraGroupRecord> m_groupPendingDeletion;
    bool m_isRefreshing = false;
    bool m_shown = false;
    std::optional<AutoStartAttempt> m_autoStartKey;
    std::optional<LANSyncScheduler::Token> m_autoStartToken;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
