#include "CameraSupport/FileLogWriter.h"

#include "NimbraCore/ProcessWide.h"
#include "Platform/DefaultsDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

constexpr qint64 kMicrosecondsPerSecond = 1'000'000;
constexpr qint64 kReferenceDateFrom1970 = 978'307'200;

struct Mirroring {
    std::mutex lock;
    bool enabled = false;
};

Mirroring& mirroring()
{
    static auto* value = new nimbra::ProcessWide<Mirroring>([] { return nimbra::neverDeleted(new Mirroring); });
    return **value;
}

QDateTime dateTimeIn(qint64 secondsSince1970, const std::optional<QTimeZone>& timeZone)
{
    return timeZone ? QDateTime::fromSecsSinceEpoch(secondsSince1970, *timeZone)
                    : QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::LocalTime);
}

QString formattedDay(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

// Creates each missing folder of `path` with 0700. Parents that exist are left as they are; the log
// folder itself is ours and holds what was logged, so one made open by an older build or by hand is
// tightened to 0700 (never through a link, and only when this user owns it).
void makePrivateDirectories(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype i = 1; i <= encoded.size(); ++i) {
        if (i == encoded.size() || encoded[i] == '/')
            ::mkdir(encoded.left(i).constData(), 0700);
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0077) != 0)
        ::fchmod(fd, 0700);
    ::close(fd);
}

// Fixed-width decimal digits at text[from, from + count); -1 when any is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

FileLogWriter& FileLogWriter::shared()
{
    // Never destroyed: the logger may call the sink until the very end of the process.
    static auto* const writer = new nimbra::ProcessWide<FileLogWriter>([] {
        auto* made = new FileLogWriter(DefaultsDatabase::standard(), nimbra::WallClock::system());
        nimbra::NimbraLogger::setSink(made->sink());
        return nimbra::neverDeleted(made);
    });
    return **writer;
}

FileLogWriter::FileLogWriter(std::shared_ptr<DefaultsDatabase> defaults, std::shared_ptr<nimbra::WallClock> clock,
                             std::optional<QTimeZone> timeZone)
    : m_defaults(std::move(defaults))
    , m_clock(std::move(clock))
    , m_timeZone(std::move(timeZone))
{
    if (m_defaults) {
        m_isEnabled = m_defaults->boolValue(enabledKey).value_or(false);
        if (const std::optional<double> seconds = m_defaults->doubleValue(enabledAtKey); seconds && *seconds > 0)
            m_enabledAt = nimbra::Date::fromSecondsSinceReferenceDate(*seconds);
    }
}

FileLogWriter::~FileLogWriter()
{
    m_queue.sync([this] { closeFile(); });
}

void FileLogWriter::configure(const QString& directory)
{
    m_queue.sync([&] {
        m_directory = directory;
        m_isConfigured = true;
        makePrivateDirectories(directory);
        removeOldFiles();
    });
}

void FileLogWriter::write(const QString& line)
{
    m_queue.async([this, line] { append(line); });
}

bool FileLogWriter::isEnabled()
{
    return m_queue.syncResult([this] { return checkedEnabled(); });
}

std::expected<void, QString> FileLogWriter::setEnabled(bool enabled)
{
    return m_queue.syncResult([this, enabled]() -> std::expected<void, QString> {
        if (!m_defaults)
            return std::unexpected(QStringLiteral("The settings could not be opened."));
        if (!enabled) {
            if (auto saved = m_defaults->apply({{enabledKey, DefaultsDatabase::Value::fromBool(false)}, {enabledAtKey, std::nullopt}});
                !saved)
                return saved;
            // The open file stays open until the day changes.
            m_isEnabled = false;
            m_enabledAt.reset();
            return {};
        }
        // Switching on again while on restarts the one-day period.
        const nimbra::Date now = m_clock->now();
        if (auto saved = m_defaults->apply({{enabledKey, DefaultsDatabase::Value::fromBool(true)},
                                            {enabledAtKey, DefaultsDatabase::Value::fromDouble(now.secondsSinceReferenceDate())}});
            !saved)
            return saved;
        m_isEnabled = true;
        m_enabledAt = now;
        return {};
    });
}

std::optional<nimbra::Date> FileLogWriter::enabledAt()
{
    return m_queue.syncResult([this] { return checkedEnabled() ? m_enabledAt : std::nullopt; });
}

std::optional<nimbra::Date> FileLogWriter::storedEnabledAt(DefaultsDatabase& defaults, nimbra::Date now)
{
    if (!defaults.boolValue(enabledKey).value_or(false))
        return std::nullopt;
    const std::optional<double> seconds = defaults.doubleValue(enabledAtKey);
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    const nimbra::Date since = nimbra::Date::fromSecondsSinceReferenceDate(*seconds);
    if (now.secondsSince(since) > autoDisableInterval)
        return std::nullopt;
    return since;
}

std::optional<QString> FileLogWriter::logDirectory()
{
    return m_queue.syncResult([this] { return m_directory; });
}

QStringList FileLogWriter::savedLogFiles()
{
    return m_queue.syncResult([this] {
        if (m_fileDescriptor >= 0)
            ::fsync(m_fileDescriptor);
        QStringList files;
        if (!m_directory)
            return files;
        QFileInfoList entries =
            QDir(*m_directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
        std::sort(entries.begin(), entries.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
        for (const QFileInfo& entry : entries) {
            if (entry.suffix() == u"log" && entry.isFile() && !entry.isSymLink())
                files.append(entry.absoluteFilePath());
        }
        return files;
    });
}

nimbra::NimbraLogger::Sink FileLogWriter::sink()
{
    return [this](nimbra::NimbraLogger::Level level, const QString& category, const QString& message) {
        // Only formatting happens on the logging thread; the file work is queued.
        const QString text = line(level, category, message, logTimestamp(m_clock->now(), m_timeZone));
        write(text);
        Mirroring& console = mirroring();
        std::lock_guard lock(console.lock);
        if (console.enabled) {
            const QByteArray bytes = (text + u'\n').toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            std::fflush(stdout);
        }
    };
}

QString FileLogWriter::line(nimbra::NimbraLogger::Level level, const QString& category, const QString& message,
                            const QString& timestamp)
{
    return u'[' + nimbra::NimbraLogger::rawValue(level).toUpper() + QStringLiteral("] [") + category
           + QStringLiteral("] ") + timestamp + u' ' + message;
}

QString FileLogWriter::logTimestamp(nimbra::Date date, const std::optional<QTimeZone>& timeZone)
{
    // Counted from 2001 before moving to 1970, which keeps the microseconds of the stored double.
    const auto microseconds = qint64(std::llround(date.secondsSinceReferenceDate() * double(kMicrosecondsPerSecond)))
                              + kReferenceDateFrom1970 * kMicrosecondsPerSecond;
    qint64 seconds = microseconds / kMicrosecondsPerSecond;
    qint64 fraction = microseconds % kMicrosecondsPerSecond;
    if (fraction < 0) {
        fraction += kMicrosecondsPerSecond;
        --seconds;
    }
    const QDateTime local = dateTimeIn(seconds, timeZone);
    const int offset = local.offsetFromUtc();
    const int offsetMinutes = std::abs(offset) / 60;
    const QTime time = local.time();
    return formattedDay(local.date())
           + QStringLiteral(" %1:%2:%3.%4%5%6%7")
                 .arg(time.hour(), 2, 10, QChar(u'0'))
                 .arg(time.minute(), 2, 10, QChar(u'0'))
                 .arg(time.second(), 2, 10, QChar(u'0'))
                 .arg(fraction, 6, 10, QChar(u'0'))
                 .arg(QChar(offset < 0 ? u'-' : u'+'))
                 .arg(offsetMinutes / 60, 2, 10, QChar(u'0'))
                 .arg(offsetMinutes % 60, 2, 10, QChar(u'0'));
}

std::optional<nimbra::Date> FileLogWriter::dateFromLogTimestamp(QStringView text)
{
    // yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm
    if (text.size() != 31 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':' || text[19] != u'.' || (text[26] != u'+' && text[26] != u'-'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    const int fraction = digitsAt(text, 20, 6);
    const int offsetHours = digitsAt(text, 27, 2), offsetMinutes = digitsAt(text, 29, 2);
    const QDate date(year, month, day);
    if (!date.isValid() || !QTime::isValid(hour, minute, second) || fraction < 0 || offsetHours < 0 || offsetHours > 23
        || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    const qint64 offset = (offsetHours * 3600 + offsetMinutes * 60) * (text[26] == u'-' ? -1 : 1);
    const qint64 days = date.toJulianDay() - QDate(2001, 1, 1).toJulianDay();
    const qint64 seconds = days * 86'400 + hour * 3600 + minute * 60 + second - offset;
    return nimbra::Date::fromSecondsSinceReferenceDate(double(seconds) + double(fraction) / double(kMicrosecondsPerSecond));
}

void FileLogWriter::installSink()
{
    nimbra::NimbraLogger::setSink(shared().sink());
}

void FileLogWriter::setConsoleMirroringEnabled(bool enabled)
{
    installSink();
    Mirroring& console = mirroring();
    std::lock_guard lock(console.lock);
    console.enabled = enabled;
}

void FileLogWriter::append(const QString& line)
{
    if (!m_isConfigured || !m_isEnabled || !m_directory)
        return;
    const nimbra::Date now = m_clock->now();
    if (m_enabledAt && now.secondsSince(*m_enabledAt) > autoDisableInterval) {
        switchOff();
        return;
    }
    const QString today = dayText(now);
    if (m_currentDateString != today) {
        closeFile();
        m_currentDateString = today;
    }
    if (m_fileDescriptor < 0) {
        const QString path = *m_directory + QStringLiteral("/orlentis-") + today + QStringLiteral(".log");
        m_fileDescriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_fileDescriptor < 0)
            return; // the line is lost; the next one tries again
    }
    // One write() per line: with O_APPEND the kernel places it whole at the end, even when
    // another process appends to the same file.
    const QByteArray bytes = (line + u'\n').toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(m_fileDescriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return;
        written += result;
    }
}

bool FileLogWriter::checkedEnabled()
{
    if (!m_isEnabled)
        return false;
    if (m_enabledAt && m_clock->now().secondsSince(*m_enabledAt) > autoDisableInterval) {
        switchOff();
        return false;
    }
    return true;
}

void FileLogWriter::switchOff()
{
    // The open file stays open until the day changes.
    m_isEnabled = false;
    m_enabledAt.reset();
    if (m_defaults)
        m_defaults->apply({{enabledKey, DefaultsDatabase::Value::fromBool(false)}, {enabledAtKey, std::nullopt}});
}

void FileLogWriter::removeOldFiles()
{
    if (!m_directory)
        return;
    const qint64 now = qint64(std::floor(m_clock->now().secondsSince1970()));
    const QString cutOffDay = formattedDay(dateTimeIn(now, m_timeZone).date().addDays(-retentionDays));
    const QDir folder(*m_directory);
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.startsWith(u"orlentis-") || !name.endsWith(u".log") || name.size() < 13)
            continue;
        const QStringView day = QStringView(name).sliced(9, name.size() - 13);
        if (day < QStringView(cutOffDay))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

void FileLogWriter::closeFile()
{
    if (m_fileDescriptor >= 0)
        ::close(m_fileDescriptor);
    m_fileDescriptor = -1;
}

QString FileLogWriter::dayText(nimbra::Date date) const
{
    return formattedDay(dateTimeIn(qint64(std::floor(date.secondsSince1970())), m_timeZone).date());
}

} // namespace orlentis
