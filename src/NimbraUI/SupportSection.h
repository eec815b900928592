#pragma once

#include "OrlentisDesign/WorkspacePanel.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace orlentis {
class DesignLabel;
class WorkspaceButton;
} // namespace orlentis

namespace nimbra {

class AccountModel;

// The "Support" section: a description and an optional reply address for the maker's support, the
// host's explanation, and the send button, while the model accepts diagnostics; always the short
// identifier of this device. The description and address are the host's: it reads them here and
// hears of every change; sending, blocking and the line under the button are the host's to set.
class SupportSection : public orlentis::WorkspacePanel {
    Q_OBJECT
public:
    // The longest description the service takes, in UTF-16 code units.
    static constexpr qsizetype kDescriptionLimit = 4'000;

    SupportSection(AccountModel& model, QString explanation, std::function<void()> send, QWidget* parent = nullptr);

    QString description() const;
    void setDescription(const QString& description);
    QString email() const;
    void setEmail(const QString& email);
    void setSending(bool sending);
    void setBlocked(bool blocked);
    void setMessage(std::optional<QString> message);

    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* emailField() const { return m_email; }
    orlentis::WorkspaceButton* sendButton() const { return m_send; }
    orlentis::DesignLabel* unavailableLabel() const { return m_unavailable; }
    orlentis::DesignLabel* messageLabel() const { return m_message; }
    orlentis::DesignLabel* deviceLabel() const { return m_device; }

Q_SIGNALS:
    void descriptionChanged(const QString& description);
    void emailChanged(const QString& email);

private:
    void refresh();
    void descriptionEdited();

    QPointer<AccountModel> m_model;
    std::function<void()> m_sendAction;
    bool m_sending = false;
    bool m_blocked = false;
    QWidget* m_form;
    QPlainTextEdit* m_description;
    QLineEdit* m_email;
    orlentis::WorkspaceButton* m_send;
    orlentis::DesignLabel* m_message;
    orlentis::DesignLabel* m_unavailable;
    orlentis::DesignLabel* m_device;
};

} // namespace nimbra
