#pragma once

#include "CameraPersistence/AutoStartTarget.h"
#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "OrlentisDesign/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {

class AutoStartPreferences;
class CameraCatalog;
class CameraGroupCatalog;
class SettingsButtonRow;
class WorkspacePage;

// The Playback section: one row describing what Auto Start opens, which leads to the picker. The
// page only reads the stored choice.
class PlaybackSettingsView : public QWidget {
    Q_OBJECT

public:
    struct Selection {
        QString title;
        QString detail;
        QString symbol;
        bool operator==(const Selection&) const = default;
    };

    PlaybackSettingsView(AutoStartPreferences& autoStart, CameraCatalog& cameras, CameraGroupCatalog& groups,
                         std::function<void()> onChooseAutoStart, QWidget* parent = nullptr);

    // How the row describes the stored target over these catalogs.
    static Selection selection(const std::optional<AutoStartTarget>& target, const QList<CameraRecord>& cameras,
                               const QList<CameraGroupRecord>& groups);

    SettingsButtonRow* row() const { return m_row; }

private:
    void scheduleRender();
    void render();

    QPointer<AutoStartPreferences> m_autoStart;
    QPointer<CameraCatalog> m_cameras;
    QPointer<CameraGroupCatalog> m_groups;
    std::function<void()> m_onChooseAutoStart;
    WorkspacePage* m_page = nullptr;
    QWidget* m_panelHost = nullptr;
    SettingsButtonRow* m_row = nullptr;
    CoalescedCall m_render{this, [this] { render(); }};
};

} // namespace orlentis
