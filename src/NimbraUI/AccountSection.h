#pragma once

#include "OrlentisDesign/WorkspacePanel.h"

#include <QPointer>

class QMessageBox;

namespace orlentis {
class DesignLabel;
class WorkspaceButton;
} // namespace orlentis

namespace nimbra {

class AccountModel;
class SignInWithAppleControl;

// The "Account" section over the shared account model: who is signed in, whether the service can
// be reached, sign-in, sign-out and the request to delete the account. It keeps no state of its
// own: every row follows the model as it changes. "Delete Account" only asks: the host answers
// deletionRequested with deleteAccountConfirmation().
class AccountSection : public orlentis::WorkspacePanel {
    Q_OBJECT
public:
    // `offlineHint` follows "Offline. " while no account is stored.
    AccountSection(AccountModel& model, QString offlineHint, QWidget* parent = nullptr);

    orlentis::DesignLabel* nameLabel() const { return m_name; }
    orlentis::DesignLabel* emailLabel() const { return m_email; }
    orlentis::DesignLabel* signInAgainLabel() const { return m_signInAgain; }
    orlentis::DesignLabel* offlineLabel() const { return m_offline; }
    orlentis::DesignLabel* notConfiguredLabel() const { return m_notConfigured; }
    SignInWithAppleControl* signInControl() const { return m_signIn; }
    orlentis::WorkspaceButton* signOutButton() const { return m_signOut; }
    orlentis::WorkspaceButton* deleteButton() const { return m_delete; }
    QWidget* progressRow() const { return m_progress; }

Q_SIGNALS:
    void deletionRequested();

private:
    void refresh();

    QPointer<AccountModel> m_model;
    QString m_offlineHint;
    orlentis::DesignLabel* m_name;
    orlentis::DesignLabel* m_email;
    orlentis::DesignLabel* m_signInAgain;
    orlentis::DesignLabel* m_offline;
    orlentis::DesignLabel* m_notConfigured;
    SignInWithAppleControl* m_signIn;
    QWidget* m_buttons;
    orlentis::WorkspaceButton* m_signOut;
    orlentis::WorkspaceButton* m_delete;
    QWidget* m_progress;
};

// The confirmation of an account deletion, opened at once over `parent` and deleted when closed;
// its one destructive choice starts the model's deletion.
QMessageBox* deleteAccountConfirmation(AccountModel& model, QWidget* parent);

} // namespace nimbra
