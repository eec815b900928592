#include "OrlentisPlaybackWindows/CameraPlaybackWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "OrlentisPlayback/CameraPictureInPictureCoordinator.h"
#include "OrlentisPlayback/CameraPlaybackView.h"
#include "OrlentisDesign/WindowFit.h"
#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"
#include "OrlentisPlaybackWindows/PlaybackWindowCommands.h"
#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace orlentis {

CameraPlaybackWindow::CameraPlaybackWindow(std::optional<QUuid> cameraID, CameraCatalog& catalog,
                                           UniFiProtectSystemCatalog* uniFiSystemCatalog,
                                           std::function<bool()> showsManagedViewer, QWidget* parent)
    : QMainWindow(parent)
    , m_cameraID(std::move(cameraID))
    , m_catalog(&catalog)
    , m_uniFiSystemCatalog(uniFiSystemCatalog)
    , m_content(new PlaybackWindowContent(std::move(showsManagedViewer), this))
    , m_commands(new PlaybackWindowCommands(*this))
    , m_pictureInPicture(new QAction(QStringLiteral("Picture in Picture"), this))
{
    setObjectName(QStringLiteral("camera-playback"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(m_content);
    WindowFit::resizeWithinScreen(*this, QSize(1280, 720));
    m_pictureInPicture->setObjectName(QStringLiteral("pictureInPictureAction"));
    m_pictureInPicture->setEnabled(false);
    connect(m_pictureInPicture, &QAction::triggered, this, [this] {
        if (m_view)
            m_view->togglePictureInPicture();
    });
    connect(&catalog, &CameraCatalog::camerasChanged, this, [this] {
        resolve();
        if (m_view && m_catalog)
            m_view->camerasChanged(m_catalog->cameras());
    });
    resolve();
    if (m_view && m_catalog)
        m_view->camerasChanged(m_catalog->cameras());
}

CameraPlaybackWindow::~CameraPlaybackWindow()
{
    if (m_view)
        m_view->disappear();
    releaseFreedMemorySoon();
}

std::optional<CameraRecord> CameraPlaybackWindow::find() const
{
    if (!m_cameraID || !m_catalog)
        return std::nullopt;
    const auto& cameras = m_catalog->cameras();
    const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == *m_cameraID; });
    if (found == cameras.end())
        return std::nullopt;
    return *found;
}

void CameraPlaybackWindow::resolve()
{
    const auto camera = find();
    if (!camera) {
        // The camera left the library: its view goes, and its playback stops as it does.
        if (m_view)
            m_view->disappear();
        m_view = nullptr;
        // An identifier that was never in the library (a launch's --camera) is said as such.
        if (m_found)
            m_content->setPlaceholderText(PlaybackWindowContent::kRemovedTitle, PlaybackWindowContent::kRemovedDescription);
        else
            m_content->setPlaceholderText(QStringLiteral("No Such Camera"),
                                          QStringLiteral("No camera in the library has this identifier."));
        m_content->setTitle(std::nullopt);
        m_pictureInPicture->setEnabled(false);
        return;
    }
    if (!m_view) {
        auto* view = new CameraPlaybackView(*camera, m_catalog, m_uniFiSystemCatalog);
        m_view = view;
        m_content->setContent(view);
        const auto enable = [this] {
            m_pictureInPicture->setEnabled(m_view
                                           && (m_view->pictureInPicture().automaticStartEnabled()
                                               || m_view->pictureInPicture().window()));
            m_pictureInPicture->setChecked(m_view && m_view->pictureInPicture().window());
        };
        m_pictureInPicture->setCheckable(true);
        connect(view, &CameraPlaybackView::stateChanged, this, enable);
        connect(&view->pictureInPicture(), &CameraPictureInPictureCoordinator::changed, this, enable);
        enable();
        if (m_shown)
            view->appear();
    }
    m_found = true;
    m_content->setTitle(camera->name);
}

void CameraPlaybackWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The menus are installed once the window is made; the Window menu gets the action here.
    if (QMenu* windowMenu = menuBar()->findChild<QMenu*>(QStringLiteral("windowMenu"))) {
        windowMenu->addSeparator();
        windowMenu->addAction(m_pictureInPicture);
    }
    m_commands->addToWindowMenu();
    if (m_view)
        m_view->appear();
}

void CameraPlaybackWindow::closeEvent(QCloseEvent* event)
{
    if (m_view) {
        m_view->pictureInPicture().stopForPlaybackDismissal();
        m_view->disappear();
    }
    QMainWindow::closeEvent(event);
}

} // namespace orlentis
