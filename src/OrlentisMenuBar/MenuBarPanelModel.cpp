#include "OrlentisMenuBar/MenuBarPanelModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "NimbraCore/NimbraLogger.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlaybackWindows/FreedMemoryRelease.h"

#include <cmath>
#include <limits>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("MenuBar"));
    return kLogger;
}

QList<QUuid> idsOf(const MenuBarPanelInputs& inputs)
{
    QList<QUuid> ids;
    for (const auto& camera : inputs.cameras)
        ids.append(camera.id);
    return ids;
}

} // namespace

MenuBarPanelModel::MenuBarPanelModel(CameraCatalog& catalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                                     SessionFactory makeSession, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_uniFiSystemCatalog(uniFiSystemCatalog)
    , m_makeSession(std::move(makeSession))
{
}

MenuBarPanelModel::~MenuBarPanelModel()
{
    // A panel going away while open must not leave its cameras streaming.
    panelClosed();
}

QList<CameraPlaybackSessionModel*> MenuBarPanelModel::sessions() const
{
    QList<CameraPlaybackSessionModel*> sessions;
    for (const auto& session : m_sessions) {
        if (session)
            sessions.append(session);
    }
    return sessions;
}

std::optional<QSize> MenuBarPanelModel::roundedVideoSize(const QSizeF& size)
{
    constexpr double kLimit = double(std::numeric_limits<int>::max());
    const auto fits = [](double side) { return std::isfinite(side) && std::fabs(side) < kLimit; };
    if (!fits(size.width()) || !fits(size.height()))
        return std::nullopt;
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

CameraPlaybackSessionModel* MenuBarPanelModel::makeSession(const CameraRecord& camera)
{
    CameraPlaybackSessionModel* session = m_makeSession
        ? m_makeSession(camera)
        : new CameraPlaybackSessionModel(camera.id, camera, std::nullopt, &m_catalog, m_uniFiSystemCatalog.data());
    session->setParent(this);
    QPointer<CameraCatalog> catalog(&m_catalog);
    session->setVideoDimensionsChanged([catalog](QUuid cameraID, QSizeF size) {
        const auto rounded = roundedVideoSize(size);
        if (catalog && rounded)
            catalog->updateVideoSizeIfNeeded(cameraID, rounded->width(), rounded->height());
    });
    return session;
}

void MenuBarPanelModel::drop(CameraPlaybackSessionModel* session, const QString& reason)
{
    session->stop(false, reason);
    // The stop goes on without the model; the session object goes once the event loop turns.
    session->deleteLater();
    // Its decoders free their pools on their own threads into arenas glibc keeps, as a closed
    // playback window's do: without the trim, each opening of the panel stays resident.
    releaseFreedMemorySoon();
}

void MenuBarPanelModel::syncSessions()
{
    QList<QPointer<CameraPlaybackSessionModel>> next;
    QList<CameraPlaybackSessionModel*> reused;
    for (const auto& camera : std::as_const(m_inputs.cameras)) {
        CameraPlaybackSessionModel* found = nullptr;
        for (const auto& session : std::as_const(m_sessions)) {
            if (session && session->camera().id == camera.id && !reused.contains(session.data())) {
                found = session;
                break;
            }
        }
        // A session keeps the record it connected with: one whose address, credentials or
        // transport changed since is replaced, or it would go on streaming the old camera.
        if (found && !found->camera().hasSamePlaybackConnection(camera))
            found = nullptr;
        if (found)
            reused.append(found);
        next.append(found ? found : makeSession(camera));
    }
    for (const auto& session : std::as_const(m_sessions)) {
        if (session && !reused.contains(session.data()))
            drop(session, QStringLiteral("menu bar camera removed"));
    }
    m_sessions = next;
    Q_EMIT sessionsChanged();
    for (const auto& session : std::as_const(m_sessions)) {
        if (session)
            session->start();
    }
}

void MenuBarPanelModel::update(const MenuBarPanelInputs& inputs)
{
    const bool idsChanged = idsOf(inputs) != idsOf(m_inputs);
    m_inputs = inputs;
    if (!m_isOpen)
        return;
    bool connectionChanged = false;
    for (const auto& camera : std::as_const(m_inputs.cameras)) {
        for (const auto& session : std::as_const(m_sessions)) {
            if (session && session->camera().id == camera.id && !session->camera().hasSamePlaybackConnection(camera))
                connectionChanged = true;
        }
    }
    if (idsChanged || connectionChanged)
        syncSessions();
}

void MenuBarPanelModel::panelOpened()
{
    if (m_isOpen)
        return;
    m_isOpen = true;
    logger().info(QStringLiteral("Menu bar panel opened cameras=") + QString::number(m_inputs.cameras.size()));
    syncSessions();
}

void MenuBarPanelModel::panelClosed()
{
    if (!m_isOpen)
        return;
    m_isOpen = false;
    logger().info(QStringLiteral("Menu bar panel closed"));
    const auto sessions = std::exchange(m_sessions, {});
    for (const auto& session : sessions) {
        if (session)
            drop(session, QStringLiteral("menu bar panel closed"));
    }
    Q_EMIT sessionsChanged();
}

} // namespace orlentis
