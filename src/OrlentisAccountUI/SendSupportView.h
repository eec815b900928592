#pragma once

#include "OrlentisAccountUI/SendSupportModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;

namespace orlentis {

class DesignLabel;
class SettingsNotice;
class SettingsValueRow;
class WorkspaceButton;
class WorkspacePageHeader;
class WorkspacePanel;

// The send-logs form: a thin view over SendSupportModel. Description, timeframe with its preview,
// reply address and the account it is linked to; Send packs and uploads, then the reference is shown.
class SendSupportView : public QWidget {
    Q_OBJECT
public:
    SendSupportView(SupportHost host, std::function<void()> onClose, QWidget* parent = nullptr);

    SendSupportModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();
    // Back to Support, once a message typed and not sent is given up.
    void leave();
    void copyReference();

    SendSupportModel* m_model = nullptr;
    std::function<void()> m_onClose;
    WorkspacePageHeader* m_header = nullptr;
    WorkspaceButton* m_send = nullptr;
    WorkspacePanel* m_receipt = nullptr;
    DesignLabel* m_referenceText = nullptr;
    SettingsNotice* m_sendingNotice = nullptr;
    QWidget* m_failureSlot = nullptr;
    SettingsNotice* m_failureNotice = nullptr;
    std::optional<QString> m_shownFailure;
    QPlainTextEdit* m_editor = nullptr;
    DesignLabel* m_counter = nullptr;
    WorkspacePanel* m_logs = nullptr;
    QWidget* m_timeframeRow = nullptr;
    QComboBox* m_timeframe = nullptr;
    WorkspacePanel* m_reply = nullptr;
    QLineEdit* m_email = nullptr;
    QWidget* m_emailWarning = nullptr;
    DesignLabel* m_emailSaveNote = nullptr;
    SettingsValueRow* m_accountRow = nullptr;
    QPointer<QMessageBox> m_discardAlert;
};

} // namespace orlentis
