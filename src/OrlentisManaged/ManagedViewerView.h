#pragma once

#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QStackedLayout;

namespace orlentis {

class CameraCatalog;
class CameraGroupCatalog;
class DesignLabel;
class ManagedConfigurationController;
class SettingsNotice;
class UniFiProtectSystemCatalog;
class WorkspaceButton;

// The identity of one managed playback: a new token (playback allowed again) or another group
// discards the running mosaic and builds a fresh one.
struct ManagedViewerPlaybackID {
    QUuid token;
    QUuid groupID;
    bool operator==(const ManagedViewerPlaybackID&) const = default;
};

// What a managed display shows when it cannot play: the room, why nothing plays, the device, the
// organization, the version and the last result, with Retry. Every text from the deployment is
// shown as plain text. Main thread.
class ManagedStatusView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 28;
    static constexpr int kSpacing = 16;

    explicit ManagedStatusView(ManagedConfigurationController& managed, QWidget* parent = nullptr);

    // Re-reads the controller.
    void update();

    QString title() const;
    QString message() const;
    // What is under way, such as a fetch of the configuration; empty when nothing is.
    QString progress() const;
    // The detail rows as "Label: value", in order.
    QStringList details() const;
    WorkspaceButton* retryButton() const { return m_retry; }

private:
    void setRow(int row, const QString& label, const std::optional<QString>& value);

    ManagedConfigurationController& m_managed;
    DesignLabel* m_title;
    DesignLabel* m_message;
    DesignLabel* m_progress;
    QGridLayout* m_details;
    QList<QPair<DesignLabel*, QLabel*>> m_rows;
    WorkspaceButton* m_retry;
};

// The main window's content on a managed display: the mosaic of the group the deployment selected
// for this room, else the status screen. The mosaic comes from a factory (the group playback view
// of the application by default); it is made once per playback identity and deleted when the
// content changes.
class ManagedViewerView : public QWidget {
    Q_OBJECT

public:
    using MosaicFactory = std::function<QWidget*(const CameraGroupRecord& group, const QList<CameraRecord>& cameras,
                                                 QWidget* parent)>;

    ManagedViewerView(ManagedConfigurationController& managed, CameraGroupCatalog& groupCatalog,
                      CameraCatalog& cameraCatalog, UniFiProtectSystemCatalog* uniFiSystemCatalog,
                      MosaicFactory makeMosaic = {}, QWidget* parent = nullptr);

    ManagedStatusView* statusView() const { return m_status; }
    // The notice above the mosaic while the display plays on without a managed file it refused;
    // empty when it is not shown.
    QString refusalNotice() const;
    // The mosaic on screen, if any.
    QWidget* mosaic() const { return m_mosaic; }
    const std::optional<ManagedViewerPlaybackID>& playbackID() const { return m_playbackID; }
    bool showsStatus() const;

    // The application's mosaic: the group playback view, playing while it is on screen.
    static QWidget* makeGroupMosaic(const CameraGroupRecord& group, const QList<CameraRecord>& cameras,
                                    CameraGroupCatalog* groupCatalog, CameraCatalog* cameraCatalog,
                                    UniFiProtectSystemCatalog* uniFiSystemCatalog, QWidget* parent);

private:
    void evaluate();
    void evaluateContent();
    void updateNotice();
    void dropMosaic();

    ManagedConfigurationController& m_managed;
    CameraGroupCatalog& m_groups;
    CameraCatalog& m_cameras;
    UniFiProtectSystemCatalog* m_uniFiSystems;
    MosaicFactory m_makeMosaic;
    QWidget* m_noticeHolder;
    SettingsNotice* m_notice;
    QStackedLayout* m_stack;
    ManagedStatusView* m_status;
    QPointer<QWidget> m_mosaic;
    std::optional<ManagedViewerPlaybackID> m_playbackID;
};

} // namespace orlentis
