#include "NimbraCore/NimbraLogger.h"

#include "NimbraCore/ProcessWide.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>

#ifdef NIMBRA_HAVE_JOURNALD
#include <sys/stat.h>
#include <systemd/sd-journal.h>
#endif

namespace nimbra {

namespace {

struct SinkBox {
    std::mutex lock;
    std::condition_variable idle;
    NimbraLogger::Sink sink;
    int callsInFlight = 0;
};

// The sink calls the current thread is in.
thread_local int t_sinkCallDepth = 0;

// The logger's state is never destroyed: threads that outlive main() (media threads finishing a
// teardown) may still log while the process runs its static destructors.
SinkBox& sinkBox()
{
    static auto* box = new ProcessWide<SinkBox>([] { return neverDeleted(new SinkBox); });
    return **box;
}

struct DiagnosticLog {
    std::mutex lock;
    std::deque<DiagnosticLogEntry> entries;
};

DiagnosticLog& diagnosticLog()
{
    static auto* log = new ProcessWide<DiagnosticLog>([] { return neverDeleted(new DiagnosticLog); });
    return **log;
}

int syslogPriority(NimbraLogger::Level level)
{
    switch (level) {
    case NimbraLogger::Level::debug: return 7;
    case NimbraLogger::Level::info: return 6;
    case NimbraLogger::Level::notice: return 5;
    case NimbraLogger::Level::warning:
    case NimbraLogger::Level::error: return 3;
    }
    return 6;
}

bool journalAvailable()
{
#ifdef NIMBRA_HAVE_JOURNALD
    static const bool available = [] {
        struct stat info {};
        return ::stat("/run/systemd/journal/socket", &info) == 0;
    }();
    return available;
#else
    return false;
#endif
}

// Without journald, stderr shows messages from this priority up (ORLENTIS_LOG_LEVEL, default info).
int stderrThreshold()
{
    static const int threshold = [] {
        const QByteArray level = qgetenv("ORLENTIS_LOG_LEVEL");
        if (level.isEmpty())
            return 6;
        if (auto parsed = NimbraLogger::levelFromRawValue(QString::fromLatin1(level)))
            return syslogPriority(*parsed);
        return level == "none" ? -1 : 6;
    }();
    return threshold;
}

void writePlatformLog(NimbraLogger::Level level, const QString& subsystem, const QString& category,
                      const QString& text)
{
    const int priority = syslogPriority(level);
#ifdef NIMBRA_HAVE_JOURNALD
    if (journalAvailable()) {
        const QByteArray message = text.toUtf8();
        sd_journal_send("MESSAGE=%s", message.constData(), "PRIORITY=%i", priority, "SYSLOG_IDENTIFIER=%s",
                        subsystem.toUtf8().constData(), "NIMBRA_CATEGORY=%s", category.toUtf8().constData(), nullptr);
        return;
    }
#endif
    if (priority > stderrThreshold())
        return;
    const QByteArray line = (category + u' ' + text + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

} // namespace

NimbraLogger::NimbraLogger(const QString& category, const QString& subsystem)
    : m_subsystem(subsystem)
    , m_category(QStringLiteral("nimbra.") + category)
{
}

QString NimbraLogger::subsystem()
{
    static const QString identifier = [] {
        const QString id = QStringLiteral(ORLENTIS_BUNDLE_ID);
        return id.isEmpty() ? QStringLiteral("com.tessmor.Nimbra") : id;
    }();
    return identifier;
}

void NimbraLogger::debug(const QString& message, std::source_location location) const
{
    log(Level::debug, message, location, std::nullopt);
}

void NimbraLogger::info(const QString& message, std::source_location location) const
{
    log(Level::info, message, location, std::nullopt);
}

void NimbraLogger::notice(const QString& message, std::source_location location) const
{
    log(Level::notice, message, location, std::nullopt);
}

void NimbraLogger::warning(const QString& message, std::source_location location) const
{
    log(Level::warning, message, location, std::nullopt);
}

void NimbraLogger::error(const QString& message, const std::optional<ErrorInfo>& error,
                         std::source_location location) const
{
    log(Level::error, message, location, error);
}

void NimbraLogger::log(Level level, const QString& message, std::source_location location,
                       const std::optional<ErrorInfo>& error) const
{
    log(level, message, QString::fromUtf8(location.file_name()), functionName(location.function_name()),
        int(location.line()), error);
}

void NimbraLogger::log(Level level, const QString& message, const QString& file, const QString& function, int line,
                       const std::optional<ErrorInfo>& error) const
{
    const QString text = escaped(error ? message + u' ' + error->safeLogDescription() : message);
    const QString composed = composeMessage(text, file, function, line);

    writePlatformLog(level, m_subsystem, m_category, composed);

    if (level != Level::debug) {
        DiagnosticLog& diagnostics = diagnosticLog();
        std::lock_guard lock(diagnostics.lock);
        diagnostics.entries.push_back(DiagnosticLogEntry{Date::now(), level, m_category, composed});
        while (diagnostics.entries.size() > size_t(diagnosticCapacity))
            diagnostics.entries.pop_front();
    }

    // The sink runs outside the lock (it may log itself); setSink waits for the calls in flight.
    SinkBox& box = sinkBox();
    std::unique_lock lock(box.lock);
    if (!box.sink)
        return;
    const Sink current = box.sink;
    ++box.callsInFlight;
    ++t_sinkCallDepth;
    lock.unlock();
    current(level, m_category, composed);
    lock.lock();
    --t_sinkCallDepth;
    if (--box.callsInFlight == 0)
        box.idle.notify_all();
}

QString NimbraLogger::escaped(QStringView text)
{
    const auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == u'\\'
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (!needsEscape(unit))
            out += c;
        else if (unit == u'\\')
            out += QStringLiteral("\\\\");
        else if (unit == u'\n')
            out += QStringLiteral("\\n");
        else if (unit == u'\r')
            out += QStringLiteral("\\r");
        else if (unit == u'\t')
            out += QStringLiteral("\\t");
        else if (unit <= 0xFF)
            out += QStringLiteral("\\x") + QString::number(unit, 16).toUpper().rightJustified(2, u'0');
        else
            out += QStringLiteral("\\u") + QString::number(unit, 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

QString NimbraLogger::composeMessage(const QString& text, const QString& file, const QString& function, int line)
{
    return u'[' + file.section(u'/', -1) + u':' + QString::number(line) + QStringLiteral("] ") + function
           + QStringLiteral(" \u2192 ") + text;
}

QString NimbraLogger::functionName(const char* signature)
{
    const QString text = QString::fromUtf8(signature);
    QStringView full = text;
    // GCC appends template arguments as " [with T = ...]" and names a lambda after its enclosing
    // function ("f()::<lambda()>"); the log names the enclosing function.
    if (const qsizetype with = full.indexOf(u" [with "); with >= 0)
        full = full.first(with);
    if (const qsizetype lambda = full.indexOf(u"::<lambda"); lambda >= 0)
        full = full.first(lambda);

    // The parameter list is the last balanced "(...)"; what follows it are qualifiers.
    qsizetype open = -1;
    int depth = 0;
    for (qsizetype i = full.size() - 1; i >= 0; --i) {
        if (full[i] == u')') {
            ++depth;
        } else if (full[i] == u'(' && depth > 0 && --depth == 0) {
            open = i;
            break;
        }
    }
    QStringView name = open >= 0 ? full.first(open) : full;

    // Drop the return type and the scopes: the part after the last blank or "::" outside <...>.
    int angle = 0;
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'>') {
            ++angle;
        } else if (c == u'<') {
            angle = std::max(angle - 1, 0);
        } else if (angle == 0 && (c == u' ' || (c == u':' && i > 0 && name[i - 1] == u':'))) {
            name = name.sliced(i + 1);
            break;
        }
    }
    return name.toString() + QStringLiteral("()");
}

NimbraLogger::Sink NimbraLogger::sink()
{
    SinkBox& box = sinkBox();
    std::lock_guard lock(box.lock);
    return box.sink;
}

void NimbraLogger::setSink(Sink sink)
{
    SinkBox& box = sinkBox();
    std::unique_lock lock(box.lock);
    box.sink = std::move(sink);
    // The sink replaced may still run on another thread, and its owner may go once this returns.
    // Calls of this thread's own (a sink that replaces the sink) are not waited for.
    box.idle.wait(lock, [&box] { return box.callsInFlight == t_sinkCallDepth; });
}

QList<DiagnosticLogEntry> NimbraLogger::diagnosticEntries(int limit)
{
    DiagnosticLog& diagnostics = diagnosticLog();
    std::lock_guard lock(diagnostics.lock);
    const size_t count = std::min(size_t(std::max(limit, 0)), diagnostics.entries.size());
    return QList<DiagnosticLogEntry>(diagnostics.entries.end() - qsizetype(count), diagnostics.entries.end());
}

QString NimbraLogger::diagnosticText(int limit)
{
    DiagnosticLog& diagnostics = diagnosticLog();
    std::lock_guard lock(diagnostics.lock);
    const size_t count = std::min(size_t(std::max(limit, 0)), diagnostics.entries.size());
    QStringList lines;
    for (auto it = diagnostics.entries.end() - qsizetype(count); it != diagnostics.entries.end(); ++it) {
        // The second the entry falls in: rounding to milliseconds first could move it to the next.
        const auto seconds = qint64(std::floor(it->at.secondsSince1970()));
        const QString at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                               .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
        lines.append(at + u' ' + rawValue(it->level) + u' ' + it->category + u' ' + it->message);
    }
    return lines.join(u'\n');
}

QString NimbraLogger::rawValue(Level level)
{
    switch (level) {
    case Level::debug: return QStringLiteral("debug");
    case Level::info: return QStringLiteral("info");
    case Level::notice: return QStringLiteral("notice");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    }
    return {};
}

std::optional<NimbraLogger::Level> NimbraLogger::levelFromRawValue(QStringView text)
{
    for (Level level : {Level::debug, Level::info, Level::notice, Level::warning, Level::error}) {
        if (text == rawValue(level))
            return level;
    }
    return std::nullopt;
}

QString durationLogged(std::chrono::nanoseconds duration)
{
    return QString::number(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + u's';
}

double durationTimeInterval(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double>(duration).count();
}

} // namespace nimbra
