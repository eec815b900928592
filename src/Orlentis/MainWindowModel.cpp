#include "Orlentis/MainWindowModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/LibraryFolderCatalog.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UuidText.h"
#include "Orlentis/AutoStartController.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"
#include "OrlentisShellSeams/SettingsRequests.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace orlentis {

QString CameraEditorPage::identity() const
{
    return camera ? nimbra::uuidText(camera->id) : QStringLiteral("add");
}

QString Sheet::identity() const
{
    switch (kind) {
    case Kind::editGroup:
        return QStringLiteral("edit-group-") + (group ? nimbra::uuidText(group->id) : QString());
    case Kind::addGroup:
        return QStringLiteral("add-group");
    case Kind::autoStart:
        return QStringLiteral("auto-start");
    }
    return {};
}

MainWindowModel::MainWindowModel(Context context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    if (m_context.autoStart) {
        connect(m_context.autoStart, &AutoStartController::requestIDChanged, this, &MainWindowModel::restartAutoStart);
        connect(m_context.autoStart, &AutoStartController::isActiveChanged, this, &MainWindowModel::restartAutoStart);
    }
    if (m_context.settingsRequests)
        connect(m_context.settingsRequests, &SettingsRequests::pendingChanged, this,
                &MainWindowModel::consumeSettingsRequest);
}

MainWindowModel::~MainWindowModel()
{
    *m_alive = false;
    if (m_autoStartToken)
        m_context.scheduler->cancel(*m_autoStartToken);
}

AutoStartAttempt MainWindowModel::autoStartAttempt() const
{
    AutoStartAttempt attempt;
    if (m_context.autoStart) {
        attempt.requestID = m_context.autoStart->requestID();
        attempt.isActive = m_context.autoStart->isActive();
    }
    if (m_activeSheet)
        attempt.sheetID = m_activeSheet->identity();
    return attempt;
}

void MainWindowModel::viewShown()
{
    if (m_shown)
        return;
    m_shown = true;
    restartAutoStart();
    consumeSettingsRequest();
}

// --- Unsaved-changes guard -------------------------------------------------------------------

void MainWindowModel::setHasUnsavedChanges(bool unsaved)
{
    if (m_hasUnsavedChanges == unsaved)
        return;
    m_hasUnsavedChanges = unsaved;
    Q_EMIT guardChanged();
}

void MainWindowModel::selectWorkspace(MainWorkspace workspace)
{
    if (workspace == m_workspace)
        return;
    if (m_hasUnsavedChanges) {
        m_pendingWorkspace = workspace;
        Q_EMIT guardChanged();
        return;
    }
    setCameraEditor(std::nullopt);
    setWorkspace(workspace);
}

void MainWindowModel::closeCameraEditor(bool force)
{
    if (!force && m_hasUnsavedChanges) {
        m_pendingEditorClose = true;
        Q_EMIT guardChanged();
        return;
    }
    setCameraEditor(std::nullopt);
}

bool MainWindowModel::requestWindowClose()
{
    if (!m_hasUnsavedChanges)
        return true;
    m_pendingWindowClose = true;
    Q_EMIT guardChanged();
    return false;
}

bool MainWindowModel::requestQuit()
{
    if (!m_hasUnsavedChanges)
        return true;
    m_pendingQuit = true;
    Q_EMIT guardChanged();
    return false;
}

void MainWindowModel::discardChanges()
{
    const bool closeWindow = m_pendingWindowClose;
    const bool quit = m_pendingQuit;
    setCameraEditor(std::nullopt);
    if (m_pendingWorkspace)
        setWorkspace(*m_pendingWorkspace);
    m_pendingWorkspace.reset();
    m_pendingEditorClose = false;
    m_pendingWindowClose = false;
    m_pendingQuit = false;
    m_hasUnsavedChanges = false;
    Q_EMIT guardChanged();
    if (std::exchange(m_addCameraAfterSwitch, false) && m_workspace == MainWorkspace::cameras)
        openCameraEditor(CameraEditorPage{});
    if (closeWindow)
        Q_EMIT windowCloseApproved();
    if (quit)
        Q_EMIT quitApproved();
}

void MainWindowModel::keepEditing()
{
    m_pendingWorkspace.reset();
    m_pendingEditorClose = false;
    m_pendingWindowClose = false;
    m_pendingQuit = false;
    m_addCameraAfterSwitch = false;
    Q_EMIT guardChanged();
}

void MainWindowModel::setWorkspace(MainWorkspace workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    Q_EMIT workspaceChanged();
}

void MainWindowModel::setCameraEditor(const std::optional<CameraEditorPage>& page)
{
    if (!page && !m_cameraEditor)
        return;
    m_cameraEditor = page;
    Q_EMIT cameraEditorChanged();
}

// --- Pages and sheets ------------------------------------------------------------------------

void MainWindowModel::openCameraEditor(const CameraEditorPage& page)
{
    if (m_cameraEditor)
        return;
    setCameraEditor(page);
}

void MainWindowModel::addCamera()
{
    if (m_workspace == MainWorkspace::cameras) {
        openCameraEditor(CameraEditorPage{});
        return;
    }
    // An editor page outside Cameras would never show: switch first, through the guard.
    selectWorkspace(MainWorkspace::cameras);
    if (m_workspace == MainWorkspace::cameras)
        openCameraEditor(CameraEditorPage{});
    else
        m_addCameraAfterSwitch = m_pendingWorkspace == MainWorkspace::cameras;
}

void MainWindowModel::presentSheet(const Sheet& sheet)
{
    m_activeSheet = sheet;
    Q_EMIT activeSheetChanged();
    restartAutoStart();
}

void MainWindowModel::dismissSheet()
{
    if (!m_activeSheet)
        return;
    m_activeSheet.reset();
    Q_EMIT activeSheetChanged();
    restartAutoStart();
}

void MainWindowModel::handleSavedCamera(const QUuid& cameraID, const CameraEditorPage& page)
{
    if (!page.camera)
        placeNewItem(cameraID, LibraryItemKind::cameras);
}

void MainWindowModel::placeNewItem(const QUuid& itemID, LibraryItemKind kind)
{
    const auto folder = m_context.folders->folder(m_currentFolderID);
    if (!folder || folder->kind != kind)
        return;
    if (auto moved = m_context.folders->move(QSet<QUuid>{itemID}, kind, folder->id); !moved) {
        m_folderError = moved.error().sentence(kind == LibraryItemKind::cameras ? QStringLiteral("The camera") : QStringLiteral("The group"),
                                               QStringLiteral("could not be moved into this folder"));
        Q_EMIT folderErrorChanged();
    }
}

void MainWindowModel::setCurrentFolderID(const std::optional<QUuid>& folderID)
{
    if (m_currentFolderID == folderID)
        return;
    m_currentFolderID = folderID;
    Q_EMIT currentFolderIDChanged();
}

void MainWindowModel::clearFolderError()
{
    if (!m_folderError)
        return;
    m_folderError.reset();
    Q_EMIT folderErrorChanged();
}

void MainWindowModel::setSettingsSection(const QString& section)
{
    if (m_settingsSection == section)
        return;
    m_settingsSection = section;
    Q_EMIT settingsSectionChanged();
}

void MainWindowModel::openSettings(const std::optional<QString>& section)
{
    if (section)
        setSettingsSection(*section);
    selectWorkspace(MainWorkspace::settings);
}

void MainWindowModel::consumeSettingsRequest()
{
    // A request made before the window shows waits for it.
    if (!m_shown || !m_context.settingsRequests || !m_context.settingsRequests->pending())
        return;
    if (const auto request = m_context.settingsRequests->take())
        openSettings(request->section);
}

void MainWindowModel::askToDeleteCamera(const CameraRecord& camera)
{
    m_cameraPendingDeletion = camera;
    Q_EMIT pendingDeletionChanged();
}

void MainWindowModel::askToDeleteGroup(const CameraGroupRecord& group)
{
    m_groupPendingDeletion = group;
    Q_EMIT pendingDeletionChanged();
}

void MainWindowModel::cancelDeletion()
{
    if (!m_cameraPendingDeletion && !m_groupPendingDeletion)
        return;
    m_cameraPendingDeletion.reset();
    m_groupPendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
}

void MainWindowModel::confirmCameraDeletion(const CameraRecord& camera)
{
    m_cameraPendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
    if (m_context.deleteCamera)
        [](std::function<QCoro::Task<void>(CameraRecord)> work, CameraRecord record) -> QCoro::Task<void> {
            co_await work(std::move(record));
        }(m_context.deleteCamera, camera);
}

void MainWindowModel::confirmGroupDeletion(const CameraGroupRecord& group)
{
    m_groupPendingDeletion.reset();
    Q_EMIT pendingDeletionChanged();
    // The catalog logs a failed write; the group's cameras stay.
    m_context.groups->remove(group);
}

// --- Launches and Auto Start -----------------------------------------------------------------

void MainWindowModel::playCamera(const CameraRecord& camera)
{
    if (m_context.autoStart)
        m_context.autoStart->clearRequest();
    launchPlayback(LaunchTarget{LaunchTarget::Kind::camera, camera.id});
}

void MainWindowModel::playGroup(const CameraGroupRecord& group)
{
    if (m_context.autoStart)
        m_context.autoStart->clearRequest();
    launchPlayback(LaunchTarget{LaunchTarget::Kind::group, group.id});
}

void MainWindowModel::setLaunchingTarget(const std::optional<LaunchTarget>& target)
{
    if (m_launchingTarget == target)
        return;
    m_launchingTarget = target;
    Q_EMIT launchingTargetChanged();
}

void MainWindowModel::launchPlayback(const LaunchTarget& target)
{
    if (m_launchingTarget)
        return;
    setLaunchingTarget(target);
    QPointer self(this);
    m_context.scheduler->schedule(kLaunchDelay, [self, target] {
        if (!self || self->m_launchingTarget != target)
            return;
        if (self->m_context.openWindow)
            self->m_context.openWindow(target);
        if (!self)
            return;
        self->m_context.scheduler->schedule(kLaunchSettle, [self, target] {
            if (self && self->m_launchingTarget == target)
                self->setLaunchingTarget(std::nullopt);
        });
    });
}

void MainWindowModel::restartAutoStart()
{
    if (!m_shown)
        return;
    const AutoStartAttempt key = autoStartAttempt();
    if (m_autoStartKey == key)
        return;
    m_autoStartKey = key;
    if (const auto token = std::exchange(m_autoStartToken, std::nullopt))
        m_context.scheduler->cancel(*token);
    // A sheet holds the attempt back; its dismissal changes the key and starts it again.
    if (!key.isActive || key.sheetID || !key.requestID)
        return;
    QPointer self(this);
    const QUuid requestID = *key.requestID;
    m_autoStartToken = m_context.scheduler->schedule(kAutoStartDelay, [self, requestID] {
        if (!self)
            return;
        self->m_autoStartToken.reset();
        if (!self->m_context.autoStart->consumeRequest(requestID))
            return;
        self->performAutoStart();
    });
}

void MainWindowModel::performAutoStart()
{
    if (m_launchingTarget || !m_context.autoStartPreferences || !m_context.openWindow)
        return;
    const auto& target = m_context.autoStartPreferences->target();
    if (!target)
        return;
    if (target->kind == AutoStartTarget::Kind::group) {
        if (m_context.groups->group(target->id))
            m_context.openWindow(LaunchTarget{LaunchTarget::Kind::group, target->id});
        return;
    }
    const auto& cameras = m_context.cameras->cameras();
    if (std::ranges::any_of(cameras, [&](const CameraRecord& camera) { return camera.id == target->id; }))
        m_context.openWindow(LaunchTarget{LaunchTarget::Kind::camera, target->id});
}

// --- Refresh ---------------------------------------------------------------------------------

void MainWindowModel::refresh()
{
    // The flag lives here, not in the page a refresh may outlive, so refreshes never overlap.
    if (m_isRefreshing || !m_context.refreshLibrary)
        return;
    m_isRefreshing = true;
    Q_EMIT refreshingChanged();
    runRefresh();
}

QCoro::Task<void> MainWindowModel::runRefresh()
{
    QPointer self(this);
    co_await m_context.refreshLibrary();
    if (!self)
        co_return;
    m_isRefreshing = false;
    Q_EMIT refreshingChanged();
}

} // namespace orlentis
