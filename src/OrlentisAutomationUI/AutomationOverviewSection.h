#pragma once

#include "OrlentisAutomationUI/AutomationSectionPage.h"

#include <QPointer>

class QBoxLayout;
class QMessageBox;

namespace orlentis {

class ToggleSwitch;

// The overview: counts, one card per automation with its switch, the last five runs and the
// reusable actions. Its two columns stand side by side only above 1040 of content width.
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
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* automationCard(const CameraEventRule& rule);
    void askToDelete(const CameraEventRule& rule, const QString& title);
    QWidget* recentActivityPanel();
    QWidget* reusableActionsPanel();
    void updateColumns();

    QBoxLayout* m_columns = nullptr;
    QWidget* m_side = nullptr;
    bool m_sideBySide = false;
    QPointer<QMessageBox> m_alert;
};

} // namespace orlentis
