#pragma once

#include "OrlentisShellSeams/WorkspacePages.h"

#include "NimbraCore/BundleInfo.h"
#include "OrlentisDesign/WorkspaceNavigationItem.h"

#include <QPointer>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace orlentis {

class LANSyncCoordinator;
class WorkspaceSectionBar;
class WorkspaceSidebar;

// The settings sections, in the order of the section list.
enum class SettingsSection { account, playback, menuBar, captures, lanSync, support };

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

    struct Services {
        LANSyncCoordinator* lanSync = nullptr; // null: LAN sync does not run in this process
        nimbra::BundleInfo bundle = nimbra::BundleInfo::mainBundle();
    };

    SettingsWorkspaceView(SettingsPageInputs inputs, Services services, QWidget* parent = nullptr);

    static const QList<SettingsSectionInfo>& sections();
    // The section a stored raw value names; nothing for any other text.
    static std::optional<SettingsSection> section(const QString& rawValue);
    // "Version 2.1 (140)", with "?" for a missing part.
    static QString versionText(const nimbra::BundleInfo& bundle);

    void showSection(const QString& rawValue) override;
    SettingsSection shownSection() const { return m_shown; }
    bool isWide() const { return m_wide; }
    QWidget* sectionPage() const { return m_sectionPage; }
    WorkspaceSidebar* sidebar() const { return m_sidebar; }
    WorkspaceSectionBar* sectionBar() const { return m_sectionBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<WorkspaceNavigationItem> navigationItems() const;
    void select(const QVariant& id);
    void updateLayout();
    void rebuildSectionPage();

    SettingsPageInputs m_inputs;
    Services m_services;
    SettingsSection m_shown = SettingsSection::account;
    bool m_wide = false;
    WorkspaceSidebar* m_sidebar = nullptr;
    WorkspaceSectionBar* m_sectionBar = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_sectionPage;
};

} // namespace orlentis
