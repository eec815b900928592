#include "OrlentisAccountUI/EnterpriseAdministratorsBlock.h"

#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccountUI/EnterpriseAccountSection.h"
#include "OrlentisAccountUI/EnterpriseAdministration.h"
#include "OrlentisAccounts/EnterpriseAccountChrome.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SettingsRowContent.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orlentis {

namespace {

void runTaskDetached(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task));
}

QWidget* stack(QVBoxLayout*& layout)
{
    auto* widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return widget;
}

} // namespace

EnterpriseAdministratorsBlock::EnterpriseAdministratorsBlock(EnterpriseAccountSection& section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    setObjectName(QStringLiteral("administratorsBlock"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);

    m_refusal = new DesignLabel(QString(), TextStyle::subheadline);
    m_refusal->setObjectName(QStringLiteral("administratorRefusal"));
    m_refusal->setColor(Appearance::shared().systemRed());
    m_refusal->setWrapping(true);
    m_layout->addWidget(m_refusal);

    QVBoxLayout* add = nullptr;
    m_addGroup = stack(add);
    m_addGroup->setObjectName(QStringLiteral("addAdministratorGroup"));
    m_memberField = new QLineEdit;
    m_memberField->setObjectName(QStringLiteral("memberAccountID"));
    m_memberField->setPlaceholderText(QStringLiteral("Account id"));
    m_memberField->setAccessibleName(QStringLiteral("Account id"));
    connect(m_memberField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_section.memberAccountID = text;
        update();
    });
    m_rolePicker = new QComboBox;
    m_rolePicker->setObjectName(QStringLiteral("memberRole"));
    m_rolePicker->setAccessibleName(QStringLiteral("Role"));
    m_rolePicker->addItem(QStringLiteral("Admin"));
    m_rolePicker->addItem(QStringLiteral("Owner"));
    connect(m_rolePicker, &QComboBox::activated, this, [this](int index) {
        m_section.memberRole = index == 1 ? EnterpriseRole::owner : EnterpriseRole::admin;
    });
    m_addButton = new WorkspaceButton(QStringLiteral("Add Administrator"), WorkspaceButtonRole::prominent);
    m_addButton->setObjectName(QStringLiteral("addAdministrator"));
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        if (const auto organization = m_section.selectedOrganization())
            runTaskDetached(m_section.addAdministrator(*organization));
    });
    add->addWidget(m_memberField);
    add->addWidget(m_rolePicker, 0, Qt::AlignLeft);
    add->addWidget(m_addButton, 0, Qt::AlignLeft);
    m_layout->addWidget(m_addGroup);

    QVBoxLayout* accept = nullptr;
    QWidget* acceptGroup = stack(accept);
    acceptGroup->setObjectName(QStringLiteral("acceptOwnershipGroup"));
    auto* title = new DesignLabel(QStringLiteral("Accept ownership"), TextStyle::headline);
    title->setTextStyle(TextStyle::headline, QFont::DemiBold);
    auto* explanation = new DesignLabel(
        QStringLiteral("The replacement signs in on their own device and enters the transfer id."), TextStyle::subheadline);
    explanation->setForeground(Foreground::secondary);
    explanation->setWrapping(true);
    m_offered = new QLabel;
    m_offered->setObjectName(QStringLiteral("offeredTransferID"));
    m_offered->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Appearance::font(TextStyle::body, font()).pointSizeF());
    m_offered->setFont(mono);
    m_offered->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_transferField = new QLineEdit;
    m_transferField->setObjectName(QStringLiteral("transferID"));
    m_transferField->setPlaceholderText(QStringLiteral("Transfer id"));
    m_transferField->setAccessibleName(QStringLiteral("Transfer id"));
    connect(m_transferField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_section.transferID = text;
        update();
    });
    m_acceptButton = new WorkspaceButton(QStringLiteral("Accept Ownership"), WorkspaceButtonRole::standard);
    m_acceptButton->setObjectName(QStringLiteral("acceptOwnership"));
    connect(m_acceptButton, &QPushButton::clicked, this, [this] {
        if (const auto organization = m_section.selectedOrganization())
            runTaskDetached(m_section.acceptOwnership(*organization));
    });
    accept->addWidget(title);
    accept->addWidget(explanation);
    accept->addWidget(m_offered);
    accept->addWidget(m_transferField);
    accept->addWidget(m_acceptButton, 0, Qt::AlignLeft);
    m_layout->addWidget(acceptGroup);
}

QList<WorkspaceButton*> EnterpriseAdministratorsBlock::memberButtons(const QString& accountID) const
{
    QList<WorkspaceButton*> found;
    for (WorkspaceButton* button : m_rowButtons) {
        if (button && button->property("memberAccountID").toString() == accountID)
            found.append(button);
    }
    return found;
}

void EnterpriseAdministratorsBlock::update()
{
    const auto organization = m_section.selectedOrganization();
    const bool editing = EnterpriseAccountChrome::offersMembershipEditing(organization);
    const bool busy = m_section.isBusy();
    const auto& refusal = m_section.model().enterprise().administratorRefusal();

    m_refusal->setVisible(refusal.has_value());
    m_refusal->setText(refusal.value_or(QString()));
    rebuildRows(organization, editing);
    for (WorkspaceButton* button : m_rowButtons)
        button->setEnabled(!busy);

    m_addGroup->setVisible(editing);
    if (m_memberField->text() != m_section.memberAccountID)
        m_memberField->setText(m_section.memberAccountID);
    {
        const QSignalBlocker blocker(m_rolePicker);
        m_rolePicker->setCurrentIndex(m_section.memberRole == EnterpriseRole::owner ? 1 : 0);
    }
    m_addButton->setEnabled(!busy && !m_section.memberAccountID.trimmed().isEmpty());

    const auto& offered = m_section.offeredTransferID();
    m_offered->setVisible(offered.has_value());
    m_offered->setText(offered.value_or(QString()));
    if (m_transferField->text() != m_section.transferID)
        m_transferField->setText(m_section.transferID);
    m_acceptButton->setEnabled(!busy && m_section.transferID.trimmed().size() >= kMinimumTransferIDLength);
}

void EnterpriseAdministratorsBlock::rebuildRows(const std::optional<EnterpriseOrganization>& organization, bool editing)
{
    const auto& members = m_section.administrators();
    QStringList keyParts{organization ? organization->accountID : QString(), editing ? u"edit"_qs : u"view"_qs};
    for (const auto& member : members)
        keyParts << member.accountID << enterpriseRoleText(member.role) << QString::number(member.revision.value_or(-1));
    const QString key = keyParts.join(u'\n');
    if (m_rows && key == m_rowsKey)
        return;
    m_rowsKey = key;
    if (m_rows) {
        m_rows->hide();
        m_rows->deleteLater();
    }
    m_rowButtons.clear();
    m_rows = nullptr;
    if (members.isEmpty() || !organization)
        return;

    auto* rows = new SettingsRows;
    rows->setObjectName(QStringLiteral("administratorRows"));
    const EnterpriseOrganization shown = *organization;
    for (const auto& member : members) {
        QVBoxLayout* column = nullptr;
        QWidget* row = stack(column);
        row->setObjectName(QStringLiteral("administratorRow"));
        column->setContentsMargins(0, SettingsMetrics::rowVerticalInset, 0, SettingsMetrics::rowVerticalInset);
        column->addWidget(new SettingsRowContent(member.accountID, enterpriseRoleText(member.role), QStringLiteral("person"),
                                                 LibraryPalette::accent(), SettingsRowRole::none, std::nullopt,
                                                 SettingsRowAccessory::none));
        if (editing) {
            auto* group = new SettingsButtonGroup;
            const auto button = [&](const QString& title, WorkspaceButtonRole role, const QString& name,
                                    std::function<QCoro::Task<void>()> action) {
                auto* made = new WorkspaceButton(title, role);
                made->setObjectName(name);
                made->setProperty("memberAccountID", member.accountID);
                connect(made, &QPushButton::clicked, this, [action] { runTaskDetached(action()); });
                group->addButton(made);
                m_rowButtons.append(made);
            };
            EnterpriseAccountSection* section = &m_section;
            const bool owner = member.role == EnterpriseRole::owner;
            button(owner ? QStringLiteral("Make Admin") : QStringLiteral("Make Owner"), WorkspaceButtonRole::standard,
                   owner ? QStringLiteral("makeAdmin") : QStringLiteral("makeOwner"),
                   [section, shown, member] { return section->changeRole(shown, member); });
            button(QStringLiteral("Remove…"), WorkspaceButtonRole::destructive, QStringLiteral("removeMember"),
                   [section, shown, member] { return section->removeMember(shown, member); });
            if (!owner)
                button(QStringLiteral("Transfer Ownership…"), WorkspaceButtonRole::standard, QStringLiteral("transferOwnership"),
                       [section, shown, member] { return section->startTransfer(shown, member); });
            column->addWidget(group);
        }
        rows->addRow(row);
    }
    m_rows = rows;
    m_layout->insertWidget(1, rows);
}

} // namespace orlentis
