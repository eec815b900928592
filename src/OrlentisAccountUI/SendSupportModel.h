#pragma once

#include "OrlentisAccountUI/SupportHost.h"
#include "OrlentisAccounts/LogTimeframe.h"

#include <QObject>
#include <QString>

#include <optional>

namespace orlentis {

// The state and rules of the send-logs form, without widgets: the description (cut to the
// service's limit as it is typed), the timeframe and its preview of the saved logs, the reply
// address (kept in the defaults), and the send itself (pack the archive off the main thread,
// upload, always remove the archive). The send outlives the form: its late results land here only
// while the model exists.
class SendSupportModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char16_t* kEmailKey = u"Orlentis.supportEmail";
    static constexpr qsizetype kCounterThreshold = 3'201;

    enum class PreviewState { ready, checking, unreadable };
    enum class SendState { editing, sending, failed, sent };

    explicit SendSupportModel(SupportHost host, QObject* parent = nullptr);

    const QString& description() const { return m_description; }
    void setDescription(const QString& text);
    LogTimeframe timeframe() const { return m_timeframe; }
    void setTimeframe(LogTimeframe timeframe);
    const QString& email() const { return m_email; }
    void setEmail(const QString& email);
    // Why the address typed last could not be remembered for the next report ("The reply email could
    // not be saved: the disk is full."); the typed address is still the one sent. Nothing once a
    // later one was saved.
    const std::optional<QString>& emailSaveError() const { return m_emailSaveError; }

    PreviewState previewState() const { return m_previewState; }
    const SupportLogSummary& previewSummary() const { return m_summary; }
    bool isSending() const { return m_sending; }
    const std::optional<QString>& receiptReference() const { return m_reference; }
    const std::optional<QString>& failure() const { return m_failure; }
    SendState sendState() const;

    bool canSend() const;
    bool showsEmailWarning() const;
    bool inputsEnabled() const { return !m_sending && !m_reference; }
    // "3,201 / 4,000" from the threshold on, in the user's locale; nothing below it.
    std::optional<QString> counterText() const;
    QString logsSubtitle() const;
    QString replySubtitle() const;
    QString accountValue() const;

    void send();
    void refreshPreview();
    void prefillEmail();

    // Decimal units of 1,000 as the desktop shows file sizes: "680 bytes", "12 KB", "8.4 MB".
    static QString byteCountText(qint64 bytes);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runPreview(quint64 generation);
    QCoro::Task<void> runSend(QString report, LogTimeframe timeframe, QString description, QString email);

    SupportHost m_host;
    QString m_description;
    LogTimeframe m_timeframe = LogTimeframe::lastHour;
    QString m_email;
    std::optional<QString> m_emailSaveError;
    PreviewState m_previewState = PreviewState::checking;
    SupportLogSummary m_summary;
    quint64 m_previewGeneration = 0;
    bool m_sending = false;
    std::optional<QString> m_reference;
    std::optional<QString> m_failure;
};

} // namespace orlentis
