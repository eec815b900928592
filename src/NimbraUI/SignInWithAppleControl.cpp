#include "NimbraUI/SignInWithAppleControl.h"

#include "NimbraAccount/AccountModel.h"

namespace nimbra {

namespace {

QCoro::Task<void> signInDetached(QPointer<AccountModel> model)
{
    if (model)
        co_await model->signInWithAppleInBrowser();
}

} // namespace

SignInWithAppleControl::SignInWithAppleControl(AccountModel& model, QWidget* parent)
    : orlentis::WorkspaceButton(QStringLiteral("Sign in with Apple"), orlentis::WorkspaceButtonRole::prominent, parent),
      m_model(&model)
{
    setObjectName(QStringLiteral("signInWithApple"));
    setAccessibleName(QStringLiteral("Sign in with Apple"));
    setSymbol(QStringLiteral("applelogo"));
    connect(this, &QPushButton::clicked, this, [this] { signInDetached(m_model); });
    connect(&model, &AccountModel::changed, this, [this] { refresh(); });
    refresh();
}

void SignInWithAppleControl::refresh()
{
    if (!m_model)
        return;
    const bool notConfigured = m_model->status() && !m_model->status()->accountConfigured;
    setEnabled(m_model->isOnline() && !m_model->isBusy() && !notConfigured);
}

} // namespace nimbra
