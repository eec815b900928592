#include "OrlentisAccountUI/SendSupportModel.h"

#include "NimbraTransport/DiagnosticDescription.h"
#include "OrlentisAccounts/DiagnosticEmail.h"
#include "OrlentisAccounts/SupportArchive.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace orlentis {

namespace {

QString trimmedLines(const QString& text) { return text.trimmed(); }

} // namespace

SendSupportModel::SendSupportModel(SupportHost host, QObject* parent) : QObject(parent), m_host(std::move(host))
{
    if (m_host.defaults)
        m_email = m_host.defaults->stringValue(QString::fromUtf16(kEmailKey)).value_or(QString());
}

void SendSupportModel::setDescription(const QString& text)
{
    // A paste beyond the limit is cut at once, between whole characters.
    QString kept = nimbra::DiagnosticDescription::count(text) > nimbra::DiagnosticDescription::limit
                       ? nimbra::DiagnosticDescription::truncate(text)
                       : text;
    if (kept == m_description)
        return;
    m_description = std::move(kept);
    Q_EMIT changed();
}

void SendSupportModel::setTimeframe(LogTimeframe timeframe)
{
    if (timeframe == m_timeframe)
        return;
    m_timeframe = timeframe;
    Q_EMIT changed();
    refreshPreview();
}

void SendSupportModel::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    // The field keeps what is typed (it is what this report is sent with); a failed save is said
    // under it, as the next form would not offer it again.
    m_emailSaveError.reset();
    if (m_host.defaults) {
        if (const auto stored =
                m_host.defaults->setValue(QString::fromUtf16(kEmailKey), DefaultsDatabase::Value::fromString(email));
            !stored) {
            static const QString kBecause = QStringLiteral(" because ");
            const qsizetype at = stored.error().indexOf(kBecause);
            QString cause = at < 0 ? QStringLiteral("the settings could not be written") : stored.error().mid(at + kBecause.size());
            if (cause.endsWith(u'.'))
                cause.chop(1);
            m_emailSaveError = QStringLiteral("The reply email could not be saved: ") + cause + u'.';
        }
    }
    Q_EMIT changed();
}

SendSupportModel::SendState SendSupportModel::sendState() const
{
    if (m_reference)
        return SendState::sent;
    if (m_sending)
        return SendState::sending;
    return m_failure ? SendState::failed : SendState::editing;
}

bool SendSupportModel::canSend() const
{
    return !m_sending && !m_reference && DiagnosticEmail::isValid(m_email) && !trimmedLines(m_description).isEmpty();
}

bool SendSupportModel::showsEmailWarning() const { return !DiagnosticEmail::isValid(m_email); }

std::optional<QString> SendSupportModel::counterText() const
{
    const qsizetype count = nimbra::DiagnosticDescription::count(m_description);
    if (count < kCounterThreshold)
        return std::nullopt;
    const QLocale locale;
    return locale.toString(count) + QStringLiteral(" / ") + locale.toString(nimbra::DiagnosticDescription::limit);
}

QString SendSupportModel::byteCountText(qint64 bytes)
{
    const QLocale locale;
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes < 1000)
        return locale.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (bytes < 1'000'000)
        return locale.toString(qRound64(bytes / 1000.0)) + QStringLiteral(" KB");
    if (bytes < 1'000'000'000)
        return locale.toString(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(bytes / 1e9, 'f', 2) + QStringLiteral(" GB");
}

QString SendSupportModel::logsSubtitle() const
{
    switch (m_previewState) {
    case PreviewState::checking: return QStringLiteral("Checking the saved logs\u2026");
    case PreviewState::unreadable:
        return QStringLiteral("The saved logs could not be read. A device report is still sent.");
    case PreviewState::ready: break;
    }
    if (m_summary.entryCount == 0) {
        const bool logging = m_host.isFileLoggingEnabled && m_host.isFileLoggingEnabled();
        return logging ? QStringLiteral("No log entries in this timeframe yet. Reproduce the problem, or choose a longer "
                                        "timeframe. A device report is sent either way.")
                       : QStringLiteral("No saved log entries in this timeframe, so only a device report is sent. To "
                                        "include logs, turn on Save Diagnostic Logs and reproduce the problem.");
    }
    QString text = m_summary.entryCount == 1 ? QStringLiteral("1 entry")
                                             : QLocale().toString(m_summary.entryCount) + QStringLiteral(" entries");
    text += QStringLiteral(" (") + byteCountText(m_summary.byteCount) + QStringLiteral(") and a device report are included.");
    if (m_summary.leftOutOlder)
        text += QStringLiteral(" Older entries are left out to keep the logs under ")
                + byteCountText(SupportArchive::maximumLogBytes) + u'.';
    return text + QStringLiteral(" Logs can contain camera addresses. Passwords and camera media are never included.");
}

QString SendSupportModel::replySubtitle() const
{
    if (m_host.isSignedIn())
        return QStringLiteral("The report is linked to your Orlentis account. The reply address is used only to answer "
                              "you about it.");
    if (m_host.sessionExpired())
        return QStringLiteral("Sign in again on the Account page to link reports to your account.");
    return QStringLiteral(
        "The report is not linked to an account. Sign in on the Account page to link reports to your account.");
}

QString SendSupportModel::accountValue() const
{
    const auto account = m_host.account ? m_host.account() : std::nullopt;
    if (!account)
        return QStringLiteral("Not signed in");
    if (account->token.isEmpty())
        return QStringLiteral("Session expired");
    if (!account->email.isEmpty())
        return account->email;
    if (!account->name.isEmpty())
        return account->name;
    return QStringLiteral("Signed in with Apple");
}

void SendSupportModel::prefillEmail()
{
    if (!m_email.isEmpty() || !m_host.isSignedIn())
        return;
    const auto account = m_host.account();
    if (account && !account->email.isEmpty() && DiagnosticEmail::isValid(account->email))
        setEmail(account->email);
}

void SendSupportModel::refreshPreview()
{
    m_previewState = PreviewState::checking;
    Q_EMIT changed();
    [[maybe_unused]] auto task = runPreview(++m_previewGeneration);
}

QCoro::Task<void> SendSupportModel::runPreview(quint64 generation)
{
    QPointer<SendSupportModel> self(this);
    const LogTimeframe timeframe = m_timeframe;
    const nimbra::Date now = m_host.now();
    const SupportArchive::Logs logs = m_host.logs();
    // The future is a named local: GCC 12 destroys a lambda temporary inside a co_await twice.
    QFuture<std::expected<SupportLogSummary, QString>> reading =
        QtConcurrent::run([timeframe, now, logs] { return SupportArchive::summary(timeframe, now, logs); });
    auto summary = co_await reading;
    // A newer timeframe or a closed form: this answer is stale.
    if (!self || generation != m_previewGeneration)
        co_return;
    if (summary) {
        m_summary = *summary;
        m_previewState = PreviewState::ready;
    } else {
        m_previewState = PreviewState::unreadable;
    }
    Q_EMIT changed();
}

void SendSupportModel::send()
{
    if (!canSend())
        return;
    m_sending = true;
    m_failure.reset();
    Q_EMIT changed();
    const QString report = m_host.supportReport ? m_host.supportReport() : QString();
    [[maybe_unused]] auto task = runSend(report, m_timeframe,
                                         nimbra::DiagnosticDescription::truncate(trimmedLines(m_description)),
                                         DiagnosticEmail::trimmed(m_email));
}

QCoro::Task<void> SendSupportModel::runSend(QString report, LogTimeframe timeframe, QString description, QString email)
{
    QPointer<SendSupportModel> self(this);
    const SupportHost host = m_host; // the send goes on when the form closes
    const nimbra::Date now = host.now();
    const SupportArchive::Logs logs = host.logs();
    QFuture<std::expected<SupportArchive::Created, QString>> packing =
        QtConcurrent::run([report, timeframe, now, logs] { return SupportArchive::create(report, timeframe, now, logs); });
    auto created = co_await packing;
    if (!created) {
        if (self) {
            m_failure = created.error();
            m_sending = false;
            Q_EMIT changed();
        }
        co_return;
    }
    auto submission = host.submitDiagnostics(created->path, description, email);
    auto receipt = co_await std::move(submission);
    SupportArchive::remove(created->path);
    if (!self)
        co_return;
    if (receipt)
        m_reference = receipt->reference;
    else
        m_failure = receipt.error();
    m_sending = false;
    Q_EMIT changed();
}

} // namespace orlentis
