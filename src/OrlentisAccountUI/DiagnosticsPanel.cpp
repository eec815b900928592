#include "OrlentisAccountUI/DiagnosticsPanel.h"

#include "CameraSupport/FileLogWriter.h"
#include "Models/LocalizedFormatting.h"
#include "NimbraCore/NimbraLogger.h"
#include "OrlentisAccountUI/SendSupportModel.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsToggleRow.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace orlentis {

DiagnosticsPanel::DiagnosticsPanel(SupportHost host, std::function<void()> onSendLogs, QWidget* parent)
    : WorkspacePanel(QStringLiteral("Diagnostics"),
                     QStringLiteral("Logs help support see what happened. They never leave this device unless you send "
                                    "them."),
                     parent)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("diagnosticsPanel"));
    m_loggingEnabled = m_host.isFileLoggingEnabled && m_host.isFileLoggingEnabled();
    auto* rows = new SettingsRows;
    m_toggle = new SettingsToggleRow(QStringLiteral("Save Diagnostic Logs"), statusText(m_loggingEnabled, std::nullopt, {}),
                                     QStringLiteral("doc.text.magnifyingglass"), LibraryPalette::accent(), m_loggingEnabled);
    m_toggle->setObjectName(QStringLiteral("saveLogsToggle"));
    connect(m_toggle, &SettingsToggleRow::toggled, this, &DiagnosticsPanel::setLogging);
    rows->addRow(m_toggle);
    if (!m_host.acceptsDiagnostics || m_host.acceptsDiagnostics()) {
        auto* send = new SettingsButtonRow(QStringLiteral("Send Logs to Support"),
                                           QStringLiteral("Describe the problem and send the saved logs."),
                                           QStringLiteral("paperplane"), LibraryPalette::accent(),
                                           SettingsRowRole::none, std::nullopt, SettingsRowAccessory::disclosure,
                                           std::move(onSendLogs));
        send->setObjectName(QStringLiteral("sendLogsRow"));
        rows->addRow(send);
    }
    addWidget(rows);
    updateStatus();
    refreshSavedBytes();
}

std::optional<QString> DiagnosticsPanel::savedText(std::optional<qint64> bytes)
{
    if (!bytes || *bytes < 1)
        return std::nullopt;
    return SendSupportModel::byteCountText(*bytes) + QStringLiteral(" saved");
}

QString DiagnosticsPanel::statusText(bool loggingEnabled, std::optional<nimbra::Date> enabledAt,
                                     std::optional<qint64> savedBytes)
{
    const auto saved = savedText(savedBytes);
    if (loggingEnabled && enabledAt) {
        const nimbra::Date until = enabledAt->addingSeconds(FileLogWriter::autoDisableInterval);
        QString text = QStringLiteral("Saving logs until ") + localizedDateTimeText(until, DateTimeStyle::dateTime)
                       + QStringLiteral(", when logging turns off by itself.");
        if (saved)
            text += u' ' + *saved + u'.';
        return text;
    }
    if (saved)
        return QStringLiteral("Logging is off. ") + *saved + QStringLiteral(" from earlier, kept for ")
               + QString::number(FileLogWriter::retentionDays) + QStringLiteral(" days.");
    return QStringLiteral(
        "Turn this on, reproduce the problem, then send the logs. Logging turns off by itself after 24 hours.");
}

QString DiagnosticsPanel::channelTitle(const nimbra::DistributionChannel& channel)
{
    const QString& raw = channel.rawValue;
    if (raw == u"mac-app-store")
        return QStringLiteral("Mac App Store");
    if (raw == u"mac-direct" || raw == u"direct")
        return QStringLiteral("Direct Download");
    if (raw == u"ios" || raw == u"tvos" || raw == u"visionos")
        return QStringLiteral("App Store");
    return QStringLiteral("Unknown");
}

void DiagnosticsPanel::setLogging(bool on)
{
    static const nimbra::NimbraLogger logger(QStringLiteral("support"));
    m_saveError.reset();
    if (!on) // Logged first, so the line still reaches the file.
        logger.notice(QStringLiteral("Diagnostic logging turned off"));
    // Switched first, so the line below lands in the file just switched on.
    const auto saved = m_host.setFileLoggingEnabled ? m_host.setFileLoggingEnabled(on) : std::expected<void, QString>();
    if (!saved) {
        // The switch shows what is stored, and why the change was not kept.
        logger.error(QStringLiteral("Diagnostic logging could not be switched: ") + saved.error());
        m_toggle->setOn(m_loggingEnabled);
        m_saveError = failureText(on, saved.error());
        updateStatus();
        return;
    }
    m_loggingEnabled = on;
    if (on) {
        logger.notice(QStringLiteral("Diagnostic logging turned on: Orlentis ") + m_host.identity.version
                      + QStringLiteral(" (") + m_host.identity.build + QStringLiteral("), ")
                      + m_host.identity.channel.rawValue + QStringLiteral(", ") + QSysInfo::prettyProductName());
    }
    updateStatus();
    refreshSavedBytes();
}

QString DiagnosticsPanel::failureText(bool on, const QString& reason)
{
    // The store's sentences end in "… because <cause>."; the cause is what a person needs.
    static const QString kBecause = QStringLiteral(" because ");
    const qsizetype at = reason.indexOf(kBecause);
    QString cause = at < 0 ? reason : reason.mid(at + kBecause.size());
    if (cause.endsWith(u'.'))
        cause.chop(1);
    if (at < 0 && !cause.isEmpty())
        cause[0] = cause[0].toLower();
    return (on ? QStringLiteral("Logging could not be turned on: ") : QStringLiteral("Logging could not be turned off: "))
           + cause + u'.';
}

void DiagnosticsPanel::refreshSavedBytes() { [[maybe_unused]] auto task = readSavedBytes(); }

QCoro::Task<void> DiagnosticsPanel::readSavedBytes()
{
    QPointer<DiagnosticsPanel> self(this);
    const SupportArchive::Logs logs = m_host.logs();
    QFuture<qint64> measuring = QtConcurrent::run([logs] { return SupportArchive::savedLogBytes(logs); });
    const qint64 bytes = co_await measuring;
    if (!self)
        co_return;
    m_savedBytes = bytes;
    updateStatus();
    Q_EMIT savedBytesRead();
}

void DiagnosticsPanel::updateStatus()
{
    const std::optional<nimbra::Date> enabledAt = m_loggingEnabled ? m_host.logs().enabledAt : std::nullopt;
    if (auto* detail = m_toggle->label()->detailLabel())
        detail->setText(m_saveError ? *m_saveError : statusText(m_loggingEnabled, enabledAt, m_savedBytes));
}

} // namespace orlentis
