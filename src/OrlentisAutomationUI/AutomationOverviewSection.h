#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QHash>
#include <QPointer>
#include <QUuid>

class QBoxLayout;
class QMessageBox;

namespace orlentis {

class CameraActionHistoryRows;
class CatalogErrorCard;
class DesignLabel;
class OverviewAutomationCard;
class ToggleSwitch;
class WorkspaceEmptyState;
class WorkspacePill;

// The overview: counts, one card per automation with its switch, the last five runs and the
// reusable actions. Its two columns stand side by side only above 1040 of content width. Built
// once: a publish updates the counts, cards (kept by rule) and runs it has, adds and removes the rest.
class AutomationOverviewSection final : public AutomationSectionPage {
    Q_OBJECT
public:
    explicit AutomationOverviewSection(AutomationSectionContext context, QWidget* parent = nullptr);

    bool columnsSideBySide() const { return m_sideBySide; }
    QList<ToggleSwitch*> switches() const;
    // The "Delete automation?" question while one shows.
    QMessageBox* alert() const { return m_alert; }

protected:
    void fillBody(QVBoxLayout* body) override;
    void updateBody() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCards();
    OverviewAutomationCard* automationCard(const CameraEventRule& rule);
    void askToDelete(const CameraEventRule& rule, const QString& title);
    QWidget* recentActivityPanel();
    QWidget* reusableActionsPanel();
    void updateColumns();

    CatalogErrorCard* m_error = nullptr;
    WorkspacePill* m_enabledPill = nullptr;
    WorkspacePill* m_monitoredPill = nullptr;
    // The cards in catalog order, then the empty state, then a stretch.
    QVBoxLayout* m_cardColumn = nullptr;
    WorkspaceEmptyState* m_empty = nullptr;
    QHash<QUuid, OverviewAutomationCard*> m_cards;
    DesignLabel* m_activityNote = nullptr;
    CameraActionHistoryRows* m_recentRuns = nullptr;
    QBoxLayout* m_columns = nullptr;
    QWidget* m_side = nullptr;
    bool m_sideBySide = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
