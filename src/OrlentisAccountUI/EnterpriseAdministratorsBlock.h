#pragma once

#include "OrlentisAccounts/EnterpriseAdministrator.h"
#include "OrlentisAccounts/EnterpriseOrganization.h"
#include "OrlentisDesign/SettingsRows.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace orlentis {

class DesignLabel;
class EnterpriseAccountSection;
class WorkspaceButton;

// The administrators of the organization the section shows: the members with their roles, an
// owner's controls to add, promote, demote, remove and hand over ownership, and the form with
// which a replacement accepts ownership. It keeps no state: the forms' texts, the member list and
// the busy flag are the section's.
class EnterpriseAdministratorsBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumTransferIDLength = 8;

    explicit EnterpriseAdministratorsBlock(EnterpriseAccountSection& section, QWidget* parent = nullptr);

    // Applies the section's state; rebuilds the member rows only when the members or the offer of
    // editing changed.
    void update();

    DesignLabel* refusalLabel() const { return m_refusal; }
    SettingsRows* memberRows() const { return m_rows; }
    QWidget* addGroup() const { return m_addGroup; }
    QLineEdit* memberField() const { return m_memberField; }
    QComboBox* rolePicker() const { return m_rolePicker; }
    WorkspaceButton* addButton() const { return m_addButton; }
    QLabel* offeredTransferLabel() const { return m_offered; }
    QLineEdit* transferField() const { return m_transferField; }
    WorkspaceButton* acceptButton() const { return m_acceptButton; }
    // The buttons of one member's row, in order.
    QList<WorkspaceButton*> memberButtons(const QString& accountID) const;

private:
    void rebuildRows(const std::optional<EnterpriseOrganization>& organization, bool editing);

    EnterpriseAccountSection& m_section;
    QVBoxLayout* m_layout = nullptr;
    DesignLabel* m_refusal = nullptr;
    QPointer<SettingsRows> m_rows;
    QString m_rowsKey;
    QWidget* m_addGroup = nullptr;
    QLineEdit* m_memberField = nullptr;
    QComboBox* m_rolePicker = nullptr;
    WorkspaceButton* m_addButton = nullptr;
    QLabel* m_offered = nullptr;
    QLineEdit* m_transferField = nullptr;
    WorkspaceButton* m_acceptButton = nullptr;
    QList<WorkspaceButton*> m_rowButtons;
};

} // namespace orlentis
