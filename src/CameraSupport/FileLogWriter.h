#pragma once

#include "NimbraCore/Clock.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/SerialQueue.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <expected>
#include <optional>

namespace orlentis {

class DefaultsDatabase;

// Appends the program's log lines to one file per local day ("orlentis-yyyy-MM-dd.log"), only
// while the user has file logging switched on; it switches itself off one day after it was
// switched on. Every field is touched only on the writer's serial queue; the public reads and
// writes wait for the queue and so see every line queued before them.
//
// Files are opened with O_APPEND and every line is one write(), so several processes logging to
// the same folder never overwrite each other's lines.
class FileLogWriter {
public:
    static constexpr int retentionDays = 2;
    static constexpr double autoDisableInterval = 86'400;
    static inline const QString enabledKey = QStringLiteral("Orlentis.fileLoggingEnabled");
    static inline const QString enabledAtKey = QStringLiteral("Orlentis.fileLoggingEnabledAt");

    // The process-wide writer over the standard defaults database and the system clock. Making
    // it installs its sink as the logger's sink.
    static FileLogWriter& shared();

    // `timeZone` decides the day of a file and the zone of timestamps; none means local time.
    FileLogWriter(std::shared_ptr<DefaultsDatabase> defaults, std::shared_ptr<nimbra::WallClock> clock,
                  std::optional<QTimeZone> timeZone = std::nullopt);
    ~FileLogWriter();
    FileLogWriter(const FileLogWriter&) = delete;
    FileLogWriter& operator=(const FileLogWriter&) = delete;

    // Sets the log folder (created 0700), then removes the files of days before the last three.
    void configure(const QString& directory);
    // Queues one finished line (without its line feed) and returns at once.
    void write(const QString& line);

    bool isEnabled();
    // Saves the switch first: when the settings refuse it, nothing changes and the reason is given.
    std::expected<void, QString> setEnabled(bool enabled);
    std::optional<nimbra::Date> enabledAt();
    // What enabledAt() gives for the profile in `defaults` at `now`, read without switching an
    // expired period off: for tools that read another process's profile.
    static std::optional<nimbra::Date> storedEnabledAt(DefaultsDatabase& defaults, nimbra::Date now);
    std::optional<QString> logDirectory();
    // Every regular ".log" file of the folder (no symbolic links), by name, after flushing.
    QStringList savedLogFiles();

    // A logger sink that turns each message into a line for this writer.
    nimbra::NimbraLogger::Sink sink();
    // "[LEVEL] [category] <timestamp> <message>"
    static QString line(nimbra::NimbraLogger::Level level, const QString& category, const QString& message,
                        const QString& timestamp);

    // "yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm": exactly 31 characters, microseconds, local time.
    static QString logTimestamp(nimbra::Date date, const std::optional<QTimeZone>& timeZone = std::nullopt);
    // Reads the fixed layout above back; nothing for any other text.
    static std::optional<nimbra::Date> dateFromLogTimestamp(QStringView text);

    static void installSink();
    // Also prints every line to standard output (installs the shared writer's sink first).
    static void setConsoleMirroringEnabled(bool enabled);

private:
    void append(const QString& line);
    bool checkedEnabled();
    void switchOff();
    void removeOldFiles();
    void closeFile();
    QString dayText(nimbra::Date date) const;

    std::shared_ptr<DefaultsDatabase> m_defaults;
    std::shared_ptr<nimbra::WallClock> m_clock;
    std::optional<QTimeZone> m_timeZone;
    std::optional<QString> m_directory;
    int m_fileDescriptor = -1;
    std::optional<QString> m_currentDateString;
    bool m_isConfigured = false;
    bool m_isEnabled = false;
    std::optional<nimbra::Date> m_enabledAt;
    // Last member: destroyed first, so queued appends finish while the fields above still exist.
    nimbra::SerialQueue m_queue{QStringLiteral("com.tessmor.Orlentis.fileLogWriter")};
};

} // namespace orlentis
