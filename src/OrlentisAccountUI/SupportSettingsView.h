#pragma once

#include "OrlentisAccountUI/SupportHost.h"

#include <QPointer>
#include <QWidget>

namespace orlentis {

class SendSupportView;

// The Support section of the settings: diagnostics, contact and about; the send-logs form takes
// its place while the user sends logs. Both are made new each time they are shown.
class SupportSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char16_t* kSupportAddress = u"support@tessmor.com";

    explicit SupportSettingsView(SupportHost host, QWidget* parent = nullptr);

    bool isSendingLogs() const { return m_sendingLogs; }
    void showSendLogs(bool show);
    QWidget* content() const { return m_content; }
    SendSupportView* sendSupportView() const;

private:
    QWidget* makePane();

    SupportHost m_host;
    bool m_sendingLogs = false;
    QPointer<QWidget> m_content;
};

} // namespace orlentis
