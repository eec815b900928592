#pragma once

#include "OrlentisSettings/CapturesSettingsView.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include "NimbraCore/BundleInfo.h"
#include "OrlentisDesign/WorkspaceNavigationItem.h"

#include <QPointer>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace orlentis {

class AutoStartPreferences;
class CameraCatalog;
class CameraGroupCatalog;
class CameraSnapshotStore;
class LANSyncCoordinator;
class MenuBarExtra;
class MenuBarPreferences;
class PhotoCaptureLibrary;
class WorkspaceSectionBar;
class WorkspaceSidebar;

// The settings sections, in the order of the section list.
enum class SettingsSection { account, playback, menuBar, captures, lanSync, support, ourApps };

struct SettingsSectionInfo {
    SettingsSection section;
    QString rawValue;
    QString title;
    QString symbol;
};

// The Settings workspace: the section list (a sidebar from 900 px, else a bar above the page) and
// the page of the chosen section. The main window owns the chosen section.
class SettingsWorkspaceView final : public SettingsPage {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 900;
    static constexpr int kSidebarWidth = 218;

    // What the pages show. A section whose model is missing keeps a note instead of its page.
    struct Services {
        LANSyncCoordinator* lanSync = nullptr; // null: LAN sync does not run in this process
        nimbra::BundleInfo bundle = nimbra::BundleInfo::mainBundle();
        AutoStartPreferences* autoStart = nullptr;
        CameraCatalog* cameras = nullptr;
        CameraGroupCatalog* groups = nullptr;
        MenuBarPreferences* menuBar = nullptr;
        MenuBarExtra* menuBarExtra = nullptr; // the tray; the Menu Bar page says when there is none
        CameraSnapshotStore* snapshots = nullptr; // may be null: thumbnails show their placeholder
        PhotoCaptureLibrary* captures = nullptr;  // its pending list gives the Captures count
        CapturesSettingsView::OpenURL openURL = nullptr; // the desktop's handler when absent
        // The panes of the account side, made when their section is shown.
        std::function<QWidget*()> accountPage = nullptr;
        std::function<QWidget*()> supportPage = nullptr;
        std::function<QWidget*()> ourAppsPage = nullptr;
        // Whether "Our Apps" is offered (never when absent); the host calls ourAppsOfferChanged()
        // when the answer may have changed.
        std::function<bool()> showsOurApps = nullptr;
        // Loads the other-apps list when the workspace comes on screen and when the offer changes.
        std::function<void()> prepareOurApps = nullptr;
    };

    SettingsWorkspaceView(SettingsPageInputs inputs, Services services, QWidget* parent = nullptr);

    static const QList<SettingsSectionInfo>& sections();
    // The section a stored raw value names; nothing for any other text.
    static std::optional<SettingsSection> section(const QString& rawValue);
    // "Version 2.1 (140)", with "?" for a missing part.
    static QString versionText(const nimbra::BundleInfo& bundle);

    void showSection(const QString& rawValue) override;
    // The bound section, except that a bound "Our Apps" shows Support while it is not offered.
    SettingsSection shownSection() const;
    SettingsSection boundSection() const { return m_bound; }
    bool offersOurApps() const { return m_services.showsOurApps && m_services.showsOurApps(); }
    void ourAppsOfferChanged();
    QList<WorkspaceNavigationItem> navigationItems() const;
    bool isWide() const { return m_wide; }
    QWidget* sectionPage() const { return m_sectionPage; }
    WorkspaceSidebar* sidebar() const { return m_sidebar; }
    WorkspaceSectionBar* sectionBar() const { return m_sectionBar; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(const QVariant& id);
    void refreshSections();
    QWidget* makePage(SettingsSection section);
    void updateLayout();
    void rebuildSectionPage();

    SettingsPageInputs m_inputs;
    Services m_services;
    SettingsSection m_bound = SettingsSection::account;
    SettingsSection m_shown = SettingsSection::account;
    QList<WorkspaceNavigationItem> m_items;
    bool m_offeredOurApps = false;
    bool m_wide = false;
    WorkspaceSidebar* m_sidebar = nullptr;
    WorkspaceSectionBar* m_sectionBar = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_sectionPage;
};

} // namespace orlentis
