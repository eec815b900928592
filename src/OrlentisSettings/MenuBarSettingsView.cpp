#include "OrlentisSettings/MenuBarSettingsView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraSupport/TypedName.h"
#include "Models/LibraryNameOrder.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsRowContent.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisMenuBar/MenuBarExtra.h"
#include "OrlentisMenuBar/MenuBarPreferences.h"
#include "OrlentisPlayback/CameraSnapshotPreview.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

MenuBarCameraLabel::MenuBarCameraLabel(const CameraRecord& camera, CameraSnapshotStore* snapshots, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(TypedName::display(camera.name) + QStringLiteral(", ") + camera.displayEndpoint());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* thumbnail = new CameraSnapshotPreview(camera.id, snapshots);
    thumbnail->setFixedSize(64, 36);
    thumbnail->setAccessibleName(QString());
    row->addWidget(thumbnail, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(TypedName::display(camera.name), TextStyle::body);
    name->setElideMode(Qt::ElideRight);
    QFont font = name->font();
    font.setWeight(QFont::Medium);
    name->setFont(font);
    texts->addWidget(name);
    auto* endpoint = new ElidedLabel(camera.displayEndpoint(), TextStyle::caption);
    endpoint->setForeground(Foreground::secondary);
    endpoint->setElideMode(Qt::ElideMiddle);
    texts->addWidget(endpoint);
    row->addLayout(texts, 1);
}

MenuBarSettingsView::MenuBarSettingsView(MenuBarPreferences& preferences, CameraCatalog& catalog,
                                         CameraSnapshotStore* snapshots, MenuBarExtra* tray, QWidget* parent)
    : QWidget(parent)
    , m_preferences(&preferences)
    , m_catalog(&catalog)
    , m_snapshots(snapshots)
    , m_tray(tray)
{
    setObjectName(QStringLiteral("settings.menuBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(820);
    layout->addWidget(m_page);
    m_page->addWidget(new WorkspacePageHeader(QStringLiteral("Menu Bar"),
                                              QStringLiteral("Keep the cameras you check most one click away."),
                                              QStringLiteral("menubar.rectangle")));

    auto* switchPanel = new WorkspacePanel(QString());
    // The row's content arranges itself by width, so the detail wraps in a narrow window and the
    // row grows with it.
    m_enabledSwitch = new ToggleSwitch;
    m_enabledSwitch->setObjectName(QStringLiteral("menuBar.enabled"));
    m_enabledSwitch->setAccessibleName(QStringLiteral("Show Orlentis in the Menu Bar"));
    m_enabledSwitch->setChecked(preferences.isEnabled());
    m_enabledRow = new SettingsRowContent(
        QStringLiteral("Show Orlentis in the Menu Bar"), enabledDetail(),
        QStringLiteral("menubar.arrow.up.rectangle"), LibraryPalette::accent(), SettingsRowRole::none, std::nullopt,
        SettingsRowAccessory::none, m_enabledSwitch);
    connect(m_enabledSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_preferences)
            m_preferences->setEnabled(on);
    });
    auto* switchRows = new SettingsRows;
    switchRows->addRow(settingsRowPadding(m_enabledRow));
    switchPanel->addWidget(switchRows);
    // Kept on the page and shown or hidden: a tray coming or going changes no other row.
    m_noTray = new SettingsNotice(noTrayTitle(), noTrayMessage(), QStringLiteral("info.circle.fill"),
                                  LibraryPalette::accent());
    m_noTray->setObjectName(QStringLiteral("menuBar.noTray"));
    m_noTray->setVisible(tray && !tray->usesTray());
    switchPanel->addWidget(m_noTray);
    m_page->addWidget(switchPanel);
    if (tray)
        connect(tray, &MenuBarExtra::trayChanged, this, [this](bool usesTray) { m_noTray->setVisible(!usesTray); });

    m_camerasPanel = new WorkspacePanel(QStringLiteral("Cameras"), QString());
    m_camerasPanel->setObjectName(QStringLiteral("menuBar.cameras"));
    m_page->addWidget(m_camerasPanel);

    connect(&preferences, &MenuBarPreferences::enabledChanged, this, &MenuBarSettingsView::updateState);
    connect(&preferences, &MenuBarPreferences::cameraIDsChanged, this, &MenuBarSettingsView::updateState);
    connect(&preferences, &MenuBarPreferences::saveErrorChanged, this, &MenuBarSettingsView::updateState);
    connect(&catalog, &CameraCatalog::camerasChanged, this, &MenuBarSettingsView::scheduleRebuild);
    rebuildCameras();
}

QString MenuBarSettingsView::enabledDetail()
{
    return QStringLiteral("Click the menu bar icon to see the chosen cameras. They stream while the panel is open and "
                          "stop when it closes.");
}

QString MenuBarSettingsView::noTrayTitle()
{
    return QStringLiteral("This desktop has no tray");
}

QString MenuBarSettingsView::noTrayMessage()
{
    return QStringLiteral("Orlentis cannot show its icon here, so closing its last window quits it. With this switched "
                          "on, the camera panel is under Window \u203a Camera Panel.");
}

QString MenuBarSettingsView::camerasSubtitle(qsizetype chosen, qsizetype cameras)
{
    if (cameras == 0)
        return QStringLiteral("The cameras the menu bar panel shows.");
    if (chosen == 0)
        return QStringLiteral("Choose the cameras the menu bar panel shows.");
    return QStringLiteral("%1 of %2 shown in the menu bar panel.").arg(chosen).arg(cameras);
}

QList<CameraRecord> MenuBarSettingsView::sortedCameras(const QList<CameraRecord>& cameras)
{
    QList<CameraRecord> sorted = cameras;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CameraRecord& a, const CameraRecord& b) {
        return libraryNamePrecedes(a.name, QUuid(), b.name, QUuid());
    });
    return sorted;
}

bool MenuBarSettingsView::mayPrune(const MenuBarPreferences& preferences, const CameraCatalog& catalog)
{
    return preferences.space().spaceID == catalog.spaceID() && !catalog.loadFailed();
}

bool MenuBarSettingsView::pruneVanishedCameras(MenuBarPreferences& preferences, const CameraCatalog& catalog)
{
    if (!mayPrune(preferences, catalog))
        return false;
    preferences.pruneCameraIDs(catalog.cameras());
    return true;
}

void MenuBarSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_preferences && m_catalog)
        pruneVanishedCameras(*m_preferences, *m_catalog);
}

void MenuBarSettingsView::scheduleRebuild()
{
    m_rebuild.schedule();
}

void MenuBarSettingsView::rebuildCameras()
{
    if (!m_preferences || !m_catalog)
        return;
    if (m_camerasContent) {
        m_camerasPanel->contentLayout()->removeWidget(m_camerasContent);
        m_camerasContent->hide();
        m_camerasContent->deleteLater();
    }
    m_switches.clear();
    const QList<CameraRecord> cameras = sortedCameras(m_catalog->cameras());
    if (cameras.isEmpty()) {
        auto* notice = new SettingsNotice(QStringLiteral("No cameras yet"),
                                          QStringLiteral("Add a camera to the library, then choose it here."),
                                          QStringLiteral("video.slash"), Appearance::shared().foreground(Foreground::secondary));
        notice->setObjectName(QStringLiteral("menuBar.noCameras"));
        m_camerasContent = notice;
    } else {
        auto* rows = new SettingsRows(78);
        for (const CameraRecord& camera : cameras) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("menuBar.camera"));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            layout->addWidget(new MenuBarCameraLabel(camera, m_snapshots), 1);
            auto* toggle = new ToggleSwitch;
            toggle->setAccessibleName(TypedName::display(camera.name));
            toggle->setChecked(m_preferences->cameraIDs().contains(camera.id));
            layout->addWidget(toggle, 0, Qt::AlignVCenter);
            const QUuid id = camera.id;
            connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) {
                if (m_preferences)
                    m_preferences->setCamera(id, on);
            });
            m_switches.insert(id, toggle);
            rows->addRow(settingsRowPadding(row));
        }
        m_camerasContent = rows;
    }
    m_camerasPanel->addWidget(m_camerasContent);
    updateState();
}

void MenuBarSettingsView::updateState()
{
    if (!m_preferences || !m_catalog)
        return;
    {
        const QSignalBlocker blocker(m_enabledSwitch);
        m_enabledSwitch->setChecked(m_preferences->isEnabled());
    }
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(m_preferences->cameraIDs().contains(it.key()));
    }
    // A change that could not be saved is said where it was made, in place of the usual words.
    if (auto* detail = m_enabledRow->label()->detailLabel())
        detail->setText(m_preferences->enabledError().value_or(enabledDetail()));
    const auto chosen = m_preferences->chosenCameras(m_catalog->cameras()).size();
    m_camerasPanel->subtitleLabel()->setText(
        m_preferences->camerasError().value_or(camerasSubtitle(chosen, m_catalog->cameras().size())));
}

} // namespace orlentis
