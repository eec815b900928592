#pragma once

#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEventRule.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"
#include "OrlentisDesign/CoalescedCall.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QVBoxLayout;

namespace orlentis {

class CameraAutomationCatalog;
class CameraEventCoordinator;
class DesignLabel;
class ToggleSwitch;
class WorkspaceButton;
class WorkspaceIcon;
class WorkspacePanel;

// The events page of one camera: "Monitor events", the event connection's status, the ONVIF
// device-wide option, the rules on the camera (with "Delete automation"), its event types and its
// last five runs. It observes the catalog and the coordinator and draws its lists again from the
// event loop when they publish; the header, the switches and the search field stay, so the field
// keeps focus and caret.
class CameraEventsView final : public HostedPage {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onBack;
        std::function<void(const LearnedCameraEventType&)> onEvent;
        std::function<void(const CameraEventRule&)> onRule;
        std::function<void(const CameraActionExecution&)> onExecution;
    };

    CameraEventsView(CameraAutomationCatalog& catalog, CameraEventCoordinator* coordinator, CameraRecord camera,
                     QList<CameraActionDevice> devices, Callbacks callbacks, QWidget* parent = nullptr);

    // The "Delete automation?" question while one shows.
    QMessageBox* alert() const { return m_alert; }
    // Asks to delete the rule, as its row's context menu does.
    void requestDeletion(const CameraEventRule& rule);
    void setSearch(const QString& search);
    void setShowAll(bool showAll);
    bool showAll() const { return m_showAll; }
    // The clock the "Last message" line reads; tests pass a fixed one.
    void setNow(std::function<nimbra::Date()> now);

private:
    void scheduleRefresh();
    void refresh();
    void refreshTypes();
    void updateMonitoring();
    void updateLastMessage();
    void updateChips();
    QWidget* ruleRow(const CameraEventRule& rule, const QList<LearnedCameraEventType>& types);
    QWidget* typeRow(const LearnedCameraEventType& type);
    void showDeletionAlert();

    CameraAutomationCatalog& m_catalog;
    QPointer<CameraEventCoordinator> m_coordinator;
    CameraRecord m_camera;
    QList<CameraActionDevice> m_devices;
    Callbacks m_callbacks;
    std::function<nimbra::Date()> m_now = [] { return nimbra::Date::now(); };

    QString m_search;
    bool m_showAll = false;
    bool m_showAdvanced = false;
    std::optional<CameraEventRule> m_rulePendingDeletion;
    CoalescedCall m_refresh{this, [this] { refresh(); }};

    ToggleSwitch* m_monitorSwitch = nullptr;
    WorkspaceIcon* m_statusIcon = nullptr;
    DesignLabel* m_statusHeading = nullptr;
    DesignLabel* m_statusText = nullptr;
    QWidget* m_lastMessage = nullptr;
    DesignLabel* m_lastMessageTime = nullptr;
    WorkspaceButton* m_advancedButton = nullptr;
    QWidget* m_advanced = nullptr;
    ToggleSwitch* m_deviceWideSwitch = nullptr;
    WorkspacePanel* m_rulesPanel = nullptr;
    QVBoxLayout* m_ruleRows = nullptr;
    QAbstractButton* m_observedChip = nullptr;
    QAbstractButton* m_allChip = nullptr;
    QLineEdit* m_searchField = nullptr;
    QVBoxLayout* m_typeRows = nullptr;
    WorkspacePanel* m_activityPanel = nullptr;
    QVBoxLayout* m_activityRows = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
