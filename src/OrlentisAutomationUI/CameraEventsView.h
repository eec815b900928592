#pragma once

#include "Models/CameraActionDevice.h"
#include "Models/CameraActionExecution.h"
#include "Models/CameraEventRule.h"
#include "CameraPersistence/CameraAutomationCatalog.h"
#include "Models/CameraRecord.h"
#include "Models/LearnedCameraEventType.h"
#include "OrlentisDesign/CoalescedCall.h"
#include "OrlentisShellSeams/WorkspacePages.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QVBoxLayout;

namespace orlentis {

class CameraActionHistoryRows;
class CameraEventCoordinator;
class CameraEventRuleRow;
class CameraEventTypeRow;
class CatalogErrorCard;
class DesignLabel;
class ToggleSwitch;
class WorkspaceButton;
class WorkspaceIcon;
class WorkspacePanel;

// The events page of one camera: "Monitor events", the event connection's status, the ONVIF
// device-wide option, the rules on the camera (with "Delete automation"), its event types and its
// last five runs. It observes the catalog and the coordinator and updates its rows from the event
// loop when they publish (kept by rule and by event type), so the search field keeps its focus and
// caret and nothing moves under the pointer. An edit the catalog refuses says why in a red card.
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
    void updateRules(const QList<LearnedCameraEventType>& types);
    void updateActivity();
    QWidget* ruleRow(const CameraEventRule& rule);
    QWidget* typeRow(const LearnedCameraEventType& type);
    void showDeletionAlert();
    // Keeps the sentence of an edit the catalog refused (a managed Space) until the next edit.
    void reportEdit(const CameraAutomationCatalog::EditResult& result);
    void updateErrorCard();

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
    CameraActionHistoryRows* m_activityRows = nullptr;
    QPointer<QMessageBox> m_alert;
    CatalogErrorCard* m_errorCard = nullptr;
    QString m_editNotice;
    // Rows are kept by rule, by event type and by run, and updated in place.
    QHash<QUuid, CameraEventRuleRow*> m_ruleRowsByID;
    QHash<QString, CameraEventTypeRow*> m_typeRowsByID;
    QWidget* m_typesEmpty = nullptr;
    DesignLabel* m_typesEmptyTitle = nullptr;
    DesignLabel* m_typesEmptyText = nullptr;
    QWidget* m_showAvailable = nullptr;
    QList<CameraActionExecution> m_shownHistory;
};

} // namespace orlentis
