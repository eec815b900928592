#pragma once

#include "Models/CameraRecord.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>

namespace orlentis {

class CameraCatalog;
class CameraPlaybackSessionModel;
class UniFiProtectSystemCatalog;

// The chosen cameras of the tray panel, in display order.
struct MenuBarPanelInputs {
    QList<CameraRecord> cameras;
    bool operator==(const MenuBarPanelInputs&) const = default;
};

// The playback sessions of the tray camera panel: one per chosen camera while the panel is open,
// none while it is closed, so no camera streams for a panel nobody sees. Opening starts them,
// a change of the chosen cameras reconciles them (kept sessions play on), closing stops them all.
// Observed picture sizes go back to the camera catalog. Main thread only.
class MenuBarPanelModel : public QObject {
    Q_OBJECT

public:
    // Makes the (unstarted) session of a camera; the default plays it through the real playback.
    using SessionFactory = std::function<CameraPlaybackSessionModel*(const CameraRecord& camera)>;

    MenuBarPanelModel(CameraCatalog& catalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                      SessionFactory makeSession = {}, QObject* parent = nullptr);
    ~MenuBarPanelModel() override;

    // In the order of the cameras of the inputs.
    QList<CameraPlaybackSessionModel*> sessions() const;
    const MenuBarPanelInputs& inputs() const { return m_inputs; }
    bool isOpen() const { return m_isOpen; }

    void update(const MenuBarPanelInputs& inputs);
    void panelOpened();
    void panelClosed();

    // The size a session reported, rounded half away from zero as the catalog stores it; none for
    // a size that is not finite or does not fit.
    static std::optional<QSize> roundedVideoSize(const QSizeF& size);

Q_SIGNALS:
    void sessionsChanged();

private:
    void syncSessions();
    CameraPlaybackSessionModel* makeSession(const CameraRecord& camera);
    void drop(CameraPlaybackSessionModel* session, const QString& reason);

    CameraCatalog& m_catalog;
    QPointer<UniFiProtectSystemCatalog> m_uniFiSystemCatalog;
    SessionFactory m_makeSession;
    QList<QPointer<CameraPlaybackSessionModel>> m_sessions;
    MenuBarPanelInputs m_inputs;
    bool m_isOpen = false;
};

} // namespace orlentis
