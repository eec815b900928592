#include "NimbraUI/AccountSection.h"

#include "NimbraAccount/AccountModel.h"
#include "NimbraUI/AccountPaneText.h"
#include "NimbraUI/SignInWithAppleControl.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace nimbra {

using orlentis::DesignLabel;
using orlentis::Foreground;
using orlentis::TextStyle;
using orlentis::WorkspaceButton;
using orlentis::WorkspaceButtonRole;

namespace {

DesignLabel* rowText(const QString& objectName, QWidget* parent)
{
    auto* label = new DesignLabel(QString(), TextStyle::body, parent);
    label->setObjectName(objectName);
    label->setWrapping(true);
    return label;
}

QCoro::Task<void> deleteDetached(QPointer<AccountModel> model)
{
    if (model)
        co_await model->deleteAccount();
}

} // namespace

AccountSection::AccountSection(AccountModel& model, QString offlineHint, QWidget* parent)
    : orlentis::WorkspacePanel(QStringLiteral("Account"), std::nullopt, parent), m_model(&model),
      m_offlineHint(std::move(offlineHint))
{
    setObjectName(QStringLiteral("accountSection"));
    auto* optional = rowText(QStringLiteral("signInOptional"), this);
    optional->setText(AccountPaneText::signInOptional);
    m_name = rowText(QStringLiteral("accountName"), this);
    m_email = rowText(QStringLiteral("accountEmail"), this);
    m_signInAgain = rowText(QStringLiteral("signInAgain"), this);
    m_signInAgain->setText(AccountPaneText::signInAgain);
    m_offline = rowText(QStringLiteral("offline"), this);
    m_offline->setForeground(Foreground::secondary);
    m_notConfigured = rowText(QStringLiteral("signInNotConfigured"), this);
    m_notConfigured->setText(AccountPaneText::signInNotConfigured);
    m_signIn = new SignInWithAppleControl(model, this);

    auto* buttons = new orlentis::SettingsButtonGroup(this);
    m_buttons = buttons;
    m_signOut = new WorkspaceButton(QStringLiteral("Sign Out"), WorkspaceButtonRole::standard);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_delete = new WorkspaceButton(QStringLiteral("Delete Account"), WorkspaceButtonRole::destructive);
    m_delete->setObjectName(QStringLiteral("deleteAccount"));
    buttons->addButton(m_signOut);
    buttons->addButton(m_delete);
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->signOut();
    });
    connect(m_delete, &QPushButton::clicked, this, &AccountSection::deletionRequested);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("working"));
    auto* progressLine = new QHBoxLayout(m_progress);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(8);
    progressLine->addWidget(new orlentis::ProgressSpinner(16));
    auto* working = new DesignLabel(QStringLiteral("Working…"), TextStyle::subheadline);
    working->setForeground(Foreground::secondary);
    progressLine->addWidget(working);
    progressLine->addStretch(1);

    // The text rows read as one block, closer together than the section's controls.
    auto* texts = new QWidget(this);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(6);
    for (QWidget* row : std::initializer_list<QWidget*>{optional, m_name, m_email, m_signInAgain, m_offline,
                                                        m_notConfigured})
        textColumn->addWidget(row);
    addWidget(texts);
    addWidget(m_signIn, Qt::AlignLeading);
    addWidget(m_buttons);
    addWidget(m_progress);
    connect(&model, &AccountModel::changed, this, [this] { refresh(); });
    refresh();
}

void AccountSection::refresh()
{
    if (!m_model)
        return;
    const auto& account = m_model->account();
    m_name->setText(account ? account->name : QString());
    m_name->setVisible(account && !account->name.isEmpty());
    m_email->setText(account ? account->email : QString());
    m_email->setVisible(account && !account->email.isEmpty());
    m_signInAgain->setVisible(m_model->sessionExpired());
    m_offline->setText(AccountPaneText::offline(account.has_value(), m_offlineHint));
    m_offline->setVisible(!m_model->isOnline());
    m_notConfigured->setVisible(m_model->status() && !m_model->status()->accountConfigured);
    m_signIn->setVisible(!m_model->isSignedIn());
    m_buttons->setVisible(account.has_value());
    m_signOut->setEnabled(!m_model->isBusy());
    m_delete->setVisible(m_model->isSignedIn());
    m_delete->setEnabled(m_model->isOnline() && !m_model->isBusy());
    m_progress->setVisible(m_model->isBusy());
    m_buttons->updateGeometry();
    adjustSize();
}

QMessageBox* deleteAccountConfirmation(AccountModel& model, QWidget* parent)
{
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Delete your account?"),
                                  QStringLiteral("Delete your account?"), QMessageBox::NoButton, parent);
    alert->setObjectName(QStringLiteral("deleteAccountConfirmation"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(AccountPaneText::deletionExplanation);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    auto* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* remove = alert->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteAccount"));
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    orlentis::DesignAlert::style(*alert);
    QPointer<AccountModel> target(&model);
    QObject::connect(alert, &QMessageBox::finished, alert, [alert, remove, target] {
        if (alert->clickedButton() == remove)
            deleteDetached(target);
    });
    alert->open();
    return alert;
}

} // namespace nimbra
