#pragma once

#include "Models/CameraRecord.h"
#include "OrlentisDesign/CoalescedCall.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

namespace orlentis {

class CameraCatalog;
class CameraSnapshotStore;
class MenuBarExtra;
class MenuBarPreferences;
class SettingsNotice;
class SettingsRowContent;
class ToggleSwitch;
class WorkspacePage;
class WorkspacePanel;

// The label of one camera row: the latest snapshot, the name and the address.
class MenuBarCameraLabel : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarCameraLabel(const CameraRecord& camera, CameraSnapshotStore* snapshots = nullptr,
                                QWidget* parent = nullptr);
};

// The Menu Bar section: the tray switch and, per library camera, whether the tray panel shows it.
// On a desktop with no tray it says so, and where the panel is then; the note follows a tray
// that comes or goes. Coming on screen it drops the choices of cameras that left the library, but only when the
// catalog holds the whole library of the preferences' own Space.
class MenuBarSettingsView : public QWidget {
    Q_OBJECT

public:
    // `tray`, when given, says whether the desktop has a tray.
    MenuBarSettingsView(MenuBarPreferences& preferences, CameraCatalog& catalog, CameraSnapshotStore* snapshots = nullptr,
                        MenuBarExtra* tray = nullptr, QWidget* parent = nullptr);

    // What the switch's row says while no change of it failed.
    static QString enabledDetail();
    // What the page says on a desktop with no tray.
    static QString noTrayTitle();
    static QString noTrayMessage();
    // "2 of 5 shown in the menu bar panel.", or the texts for an empty library or no choice.
    static QString camerasSubtitle(qsizetype chosen, qsizetype cameras);
    // The library, by name in the library's order (digit runs by value); equal names keep their
    // catalog order.
    static QList<CameraRecord> sortedCameras(const QList<CameraRecord>& cameras);
    // Whether the catalog may decide which chosen cameras are gone: it is bound to the same Space
    // as the preferences and its last read lost nothing. A list read from a damaged store is
    // empty or short, and pruning against it would erase the choice for good.
    static bool mayPrune(const MenuBarPreferences& preferences, const CameraCatalog& catalog);
    // Prunes when `mayPrune`; true when it did.
    static bool pruneVanishedCameras(MenuBarPreferences& preferences, const CameraCatalog& catalog);

    ToggleSwitch* enabledSwitch() const { return m_enabledSwitch; }
    SettingsRowContent* enabledRow() const { return m_enabledRow; }
    WorkspacePanel* camerasPanel() const { return m_camerasPanel; }
    SettingsNotice* noTrayNotice() const { return m_noTray; }
    ToggleSwitch* cameraSwitch(const QUuid& cameraID) const { return m_switches.value(cameraID); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuildCameras();
    void updateState();

    QPointer<MenuBarPreferences> m_preferences;
    QPointer<CameraCatalog> m_catalog;
    CameraSnapshotStore* m_snapshots;
    QPointer<MenuBarExtra> m_tray;
    SettingsNotice* m_noTray = nullptr;
    WorkspacePage* m_page = nullptr;
    ToggleSwitch* m_enabledSwitch = nullptr;
    SettingsRowContent* m_enabledRow = nullptr;
    WorkspacePanel* m_camerasPanel = nullptr;
    QPointer<QWidget> m_camerasContent;
    QHash<QUuid, ToggleSwitch*> m_switches;
    CoalescedCall m_rebuild{this, [this] { rebuildCameras(); }};
};

} // namespace orlentis
