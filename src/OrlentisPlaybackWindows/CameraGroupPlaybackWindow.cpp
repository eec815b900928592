#include "OrlentisPlaybackWindows/CameraGroupPlaybackWindow.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/WindowFit.h"
#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"
#include "OrlentisPlaybackWindows/PlaybackWindowCommands.h"
#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include <QCloseEvent>

namespace orlentis {

CameraGroupPlaybackWindow::CameraGroupPlaybackWindow(std::optional<QUuid> groupID, CameraGroupCatalog& groupCatalog,
                                                     CameraCatalog& cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                                                     std::function<bool()> showsManagedViewer, QWidget* parent)
    : QMainWindow(parent)
    , m_groupID(std::move(groupID))
    , m_groupCatalog(&groupCatalog)
    , m_cameraCatalog(&cameraCatalog)
    , m_uniFiSystemCatalog(uniFiSystemCatalog)
    , m_content(new PlaybackWindowContent(std::move(showsManagedViewer), this))
    , m_commands(new PlaybackWindowCommands(*this))
{
    setObjectName(QStringLiteral("group-playback"));
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(m_content);
    WindowFit::resizeWithinScreen(*this, QSize(1280, 720));
    connect(&groupCatalog, &CameraGroupCatalog::groupsChanged, this, &CameraGroupPlaybackWindow::resolve);
    connect(&cameraCatalog, &CameraCatalog::camerasChanged, this, &CameraGroupPlaybackWindow::resolve);
    resolve();
}

CameraGroupPlaybackWindow::~CameraGroupPlaybackWindow()
{
    if (m_view)
        m_view->disappear();
    releaseFreedMemorySoon();
}

std::optional<CameraGroupRecord> CameraGroupPlaybackWindow::find() const
{
    if (!m_groupID || !m_groupCatalog)
        return std::nullopt;
    return m_groupCatalog->group(*m_groupID);
}

void CameraGroupPlaybackWindow::resolve()
{
    const auto group = find();
    if (!group) {
        // The group left the library: its view goes, and its playback stops as it does.
        if (m_view)
            m_view->disappear();
        m_view = nullptr;
        // An identifier that was never in the library (a launch's --group) is said as such.
        if (m_found)
            m_content->setPlaceholderText(PlaybackWindowContent::kRemovedTitle, PlaybackWindowContent::kRemovedDescription);
        else
            m_content->setPlaceholderText(QStringLiteral("No Such Group"),
                                          QStringLiteral("No group in the library has this identifier."));
        m_content->setTitle(std::nullopt);
        return;
    }
    if (!m_view && m_cameraCatalog) {
        QPointer<CameraGroupPlaybackWindow> self(this);
        auto* view = new CameraGroupPlaybackView(*group, m_cameraCatalog->cameras(), m_groupCatalog, m_cameraCatalog,
                                                 m_uniFiSystemCatalog, [self] {
                                                     if (self)
                                                         self->close();
                                                 });
        m_view = view;
        m_content->setContent(view);
        // The mosaic holds the window's first focus (see showEvent).
        view->setFocusPolicy(Qt::ClickFocus);
        if (m_shown)
            view->appear();
    }
    m_found = true;
    m_content->setTitle(group->name);
    // The mosaic holds the window's first focus: a screen reader names it when the window opens.
    if (m_view)
        m_view->setAccessibleName(TypedName::display(group->name) + QStringLiteral(" cameras"));
}

void CameraGroupPlaybackWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The menus are installed once the window is made; the Window menu gets the commands here.
    m_commands->addToWindowMenu();
    if (m_view) {
        m_view->appear();
        // A window activated without a focus widget gives the focus to its first control: a failing
        // tile's error button, seconds after it opened. The mosaic holds it instead, and the focus
        // moves from there only when the person moves it.
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void CameraGroupPlaybackWindow::closeEvent(QCloseEvent* event)
{
    if (m_view)
        m_view->disappear();
    QMainWindow::closeEvent(event);
}

} // namespace orlentis
