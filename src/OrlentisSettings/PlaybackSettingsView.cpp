#include "OrlentisSettings/PlaybackSettingsView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisShellSeams/AutoStartOption.h"
#include "OrlentisShellSeams/AutoStartPreferences.h"

#include <QVBoxLayout>

namespace orlentis {

PlaybackSettingsView::PlaybackSettingsView(AutoStartPreferences& autoStart, CameraCatalog& cameras,
                                           CameraGroupCatalog& groups, std::function<void()> onChooseAutoStart,
                                           QWidget* parent)
    : QWidget(parent)
    , m_autoStart(&autoStart)
    , m_cameras(&cameras)
    , m_groups(&groups)
    , m_onChooseAutoStart(std::move(onChooseAutoStart))
{
    setObjectName(QStringLiteral("settings.playback"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new WorkspacePage(820);
    layout->addWidget(m_page);
    m_page->addWidget(new WorkspacePageHeader(QStringLiteral("Playback"),
                                              QStringLiteral("Choose how cameras play on this device."),
                                              QStringLiteral("play.rectangle")));
    auto* panel = new WorkspacePanel(QStringLiteral("Auto Start"),
                                     QStringLiteral("Stream a camera or group when Orlentis launches, or when you "
                                                    "return after at least five minutes in the background."));
    m_panelHost = panel;
    m_page->addWidget(panel);

    const auto schedule = [this] { scheduleRender(); };
    connect(&autoStart, &AutoStartPreferences::targetChanged, this, schedule);
    connect(&cameras, &CameraCatalog::camerasChanged, this, schedule);
    connect(&groups, &CameraGroupCatalog::groupsChanged, this, schedule);
    render();
}

PlaybackSettingsView::Selection PlaybackSettingsView::selection(const std::optional<AutoStartTarget>& target,
                                                                const QList<CameraRecord>& cameras,
                                                                const QList<CameraGroupRecord>& groups)
{
    if (!target)
        return {QStringLiteral("Off"), QStringLiteral("Choose a camera or group"), QStringLiteral("play.circle")};
    const auto options = autoStartOptions(cameras, QString()) + autoStartOptions(groups, QString());
    for (const auto& option : options) {
        if (option.id != *target)
            continue;
        const QString prefix = option.id.kind == AutoStartTarget::Kind::camera ? QStringLiteral("Camera \u00B7 ")
                                                                               : QStringLiteral("Group \u00B7 ");
        return {option.name, prefix + option.detail, option.symbol};
    }
    return {QStringLiteral("Selection unavailable"),
            QStringLiteral("Choose another camera or group, or turn Auto Start off."), QStringLiteral("play.circle")};
}

void PlaybackSettingsView::scheduleRender()
{
    m_render.schedule();
}

void PlaybackSettingsView::render()
{
    if (!m_autoStart || !m_cameras || !m_groups)
        return;
    Selection shown = selection(m_autoStart->target(), m_cameras->cameras(), m_groups->groups());
    // A choice that could not be saved is said where it is shown, beside what is stored.
    if (m_autoStart->saveError())
        shown.detail = *m_autoStart->saveError();
    auto* panel = static_cast<WorkspacePanel*>(m_panelHost);
    // The row the person chose from (the picker open over it, or Return on it) keeps the focus in
    // its successor: a deleted focus widget hands it to the toolbar.
    const bool heldFocus = m_row && m_row->window()->focusWidget() == m_row;
    if (m_row) {
        panel->contentLayout()->removeWidget(m_row);
        m_row->hide();
        m_row->deleteLater();
    }
    m_row = new SettingsButtonRow(shown.title, shown.detail, shown.symbol, LibraryPalette::accent(),
                                  SettingsRowRole::none, std::nullopt, SettingsRowAccessory::disclosure, [this] {
                                      if (m_onChooseAutoStart)
                                          m_onChooseAutoStart();
                                  });
    m_row->setObjectName(QStringLiteral("auto-start-selection"));
    m_row->setAccessibleName(QStringLiteral("Auto Start: ") + shown.title);
    panel->addWidget(m_row);
    if (heldFocus)
        m_row->setFocus(Qt::OtherFocusReason);
}

} // namespace orlentis
