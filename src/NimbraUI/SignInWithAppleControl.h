#pragma once

#include "OrlentisDesign/WorkspaceButton.h"

#include <QPointer>

namespace nimbra {

class AccountModel;

// "Sign in with Apple" for the shared account sections. Linux has no native Apple ID sheet, so
// it always starts the model's browser sign-in; it is off while the model is offline or busy, or
// while the service says sign-in is not set up for this build.
class SignInWithAppleControl : public orlentis::WorkspaceButton {
    Q_OBJECT
public:
    explicit SignInWithAppleControl(AccountModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AccountModel> m_model;
};

} // namespace nimbra
