#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/DistributionChannel.h"
#include "OrlentisAccountUI/SupportHost.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace orlentis {

class SettingsToggleRow;

// The "Diagnostics" panel of the support pane: the switch of the saved log file with what it holds
// and when it switches itself off, and the way into the send-logs form.
class DiagnosticsPanel : public WorkspacePanel {
    Q_OBJECT
public:
    DiagnosticsPanel(SupportHost host, std::function<void()> onSendLogs, QWidget* parent = nullptr);

    SettingsToggleRow* toggleRow() const { return m_toggle; }
    std::optional<qint64> savedBytes() const { return m_savedBytes; }

    // "1.2 MB saved"; nothing below one byte.
    static std::optional<QString> savedText(std::optional<qint64> bytes);
    static QString statusText(bool loggingEnabled, std::optional<nimbra::Date> enabledAt,
                              std::optional<qint64> savedBytes);
    static QString channelTitle(const nimbra::DistributionChannel& channel);
    // "Logging could not be turned on: the disk is full." from the settings store's sentence.
    static QString failureText(bool on, const QString& reason);

Q_SIGNALS:
    void savedBytesRead();

private:
    void setLogging(bool on);
    void refreshSavedBytes();
    QCoro::Task<void> readSavedBytes();
    void updateStatus();

    SupportHost m_host;
    bool m_loggingEnabled = false;
    std::optional<qint64> m_savedBytes;
    SettingsToggleRow* m_toggle = nullptr;
    // Why the last change of the switch was not kept, shown under it until the next change.
    std::optional<QString> m_saveError;
};

} // namespace orlentis
