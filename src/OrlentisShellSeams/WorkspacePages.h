#pragma once

#include "Models/CameraActionDevice.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {

class CameraAutomationCatalog;
class CameraCatalog;
class CameraEventCoordinator;
class CameraGroupCatalog;
class CameraSnapshotStore;
class LibraryFolderCatalog;
class SettingsRequests;

// A page the main window hosts in its workspace area. Pages are built when shown and destroyed
// when left, so a hidden page never holds edits. A page with edits of its own reports them
// through `unsavedChangesChanged`; the main window ORs the reports of every open page and holds
// back a workspace switch or the window's close while any is true.
class HostedPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual bool hasUnsavedChanges() const { return false; }

Q_SIGNALS:
    void unsavedChangesChanged(bool unsaved);
};

// The Settings workspace as the main window hosts it: the main window tells it when the chosen
// section changes elsewhere (a request for a given section).
class SettingsPage : public HostedPage {
    Q_OBJECT

public:
    using HostedPage::HostedPage;

    virtual void showSection(const QString& section) = 0;
};

// What the main window gives the library page. The catalogs are observed by the page itself; the
// state the main window owns (the open folder, the item being launched, whether a refresh runs)
// is pushed into the page through `LibraryPage`'s setters after construction and on every change.
struct LibraryPageInputs {
    CameraCatalog* cameras = nullptr;
    CameraGroupCatalog* groups = nullptr;
    LibraryFolderCatalog* folders = nullptr;
    CameraSnapshotStore* snapshots = nullptr; // may be null: previews show their placeholder

    // The folder open in the library (absent: the top level). The main window keeps it across page
    // rebuilds; the page reports its own folder changes through `setCurrentFolderID`.
    std::optional<QUuid> currentFolderID;
    std::function<void(std::optional<QUuid>)> setCurrentFolderID;

    std::function<void(const CameraRecord&)> onPlayCamera;
    std::function<void(const CameraGroupRecord&)> onPlayGroup;
    std::function<void(const CameraRecord&)> onEditCamera;
    std::function<void(const CameraGroupRecord&)> onEditGroup;
    std::function<void(const CameraRecord&)> onDeleteCamera;
    std::function<void(const CameraGroupRecord&)> onDeleteGroup;
    std::function<void()> onAddCamera;
    std::function<void()> onAddGroup;
    // Starts a refresh of the whole library unless one is running; the main window owns the flag
    // and reports it through `LibraryPage::setRefreshing`.
    std::function<void()> onRefresh;
};

// What a person had on the library page when an editor page took its place: the search typed
// and the card (or the card's menu button) that held the focus. The main window gives it back to
// the page it makes when the editor closes.
struct LibraryPageMemo {
    QString searchText;
    std::optional<QUuid> focusedItemID;
    bool focusedItemIsFolder = false;
    bool focusedMenuButton = false;
};

// The camera library page of the Cameras workspace.
class LibraryPage : public HostedPage {
    Q_OBJECT

public:
    using HostedPage::HostedPage;

    virtual LibraryPageMemo memo() const { return {}; }
    // Puts the search back and, with `takeFocus`, gives the remembered card the focus once it
    // shows; false when there is no card to give it to (the caller then picks a control).
    virtual bool restore(const LibraryPageMemo& memo, bool takeFocus)
    {
        (void)memo;
        (void)takeFocus;
        return false;
    }

    // The main window's state, pushed in on every change (and once right after construction).
    virtual void setCurrentFolderID(const std::optional<QUuid>& folderID) = 0;
    virtual void setLaunching(const std::optional<QUuid>& cameraID, const std::optional<QUuid>& groupID) = 0;
    virtual void setRefreshing(bool refreshing) = 0;
};

// What the main window gives the camera editor page (adding when `camera` is absent).
struct CameraEditorPageInputs {
    std::optional<CameraRecord> camera;
    // The saved camera's identifier, after the catalog took it.
    std::function<void(const QUuid&)> onSaved;
    // Closes the page; `force` closes it even while it reports unsaved changes (after a save).
    std::function<void(bool force)> onClose;
};

// What the main window gives the Automations workspace: the catalogs it observes and the devices
// actions can run on, read each time they are shown.
struct AutomationsPageInputs {
    CameraAutomationCatalog* catalog = nullptr;
    CameraCatalog* cameras = nullptr;
    CameraSnapshotStore* snapshots = nullptr; // may be null: previews show their placeholder
    std::function<QList<CameraActionDevice>()> devices;
    // Event monitoring, for the cameras' connection statuses; may be null (no status yet).
    CameraEventCoordinator* coordinator = nullptr;
};

// What the main window gives the Settings workspace. The section is a settings section's name.
struct SettingsPageInputs {
    QString section;
    std::function<void(const QString&)> setSection;
    std::function<void()> onChooseAutoStart;
};

// The builders of the pages the main window hosts. The shell composes them: `standardWorkspacePages()`
// the pages that need only their inputs, the scenes the ones that need the application.
struct WorkspacePageFactories {
    std::function<LibraryPage*(const LibraryPageInputs&, QWidget* parent)> library;
    std::function<HostedPage*(const CameraEditorPageInputs&, QWidget* parent)> cameraEditor;
    std::function<HostedPage*(const AutomationsPageInputs&, QWidget* parent)> automations;
    std::function<HostedPage*(const SettingsPageInputs&, QWidget* parent)> settings;
    // The Auto Start choice, shown as a sheet; it closes itself through `onDone`.
    std::function<QWidget*(std::function<void()> onDone, QWidget* parent)> autoStartPicker;
};

} // namespace orlentis
