#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/ErrorInfo.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <source_location>

namespace nimbra {

struct DiagnosticLogEntry;

// The program's one logger. Each component keeps a logger value with its own category; every
// message goes to the platform log (journald, else stderr), to the in-memory diagnostic log
// (all levels but debug, newest 500) and to the process-wide sink.
class NimbraLogger {
public:
    enum class Level { debug, info, notice, warning, error };
    using Sink = std::function<void(Level level, const QString& category, const QString& message)>;

    static constexpr int diagnosticCapacity = 500;

    explicit NimbraLogger(const QString& category, const QString& subsystem = NimbraLogger::subsystem());

    // The main bundle identifier the platform log files messages under.
    static QString subsystem();

    const QString& category() const { return m_category; }

    void debug(const QString& message, std::source_location location = std::source_location::current()) const;
    void info(const QString& message, std::source_location location = std::source_location::current()) const;
    void notice(const QString& message, std::source_location location = std::source_location::current()) const;
    void warning(const QString& message, std::source_location location = std::source_location::current()) const;
    void error(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
               std::source_location location = std::source_location::current()) const;

    // Writes one message with an explicit source position (file identifier, function, line).
    void log(Level level, const QString& message, const QString& file, const QString& function, int line,
             const std::optional<ErrorInfo>& error = std::nullopt) const;

    // The text on one line: names, reasons and addresses from devices and services reach the log,
    // and a line break or terminal escape in one must not start a line of its own, nor a
    // bidirectional control reorder what a log viewer shows around it. Line feed, carriage return
    // and tab become \n, \r and \t; other control characters (C0, DEL, C1), the line and paragraph
    // separators and the bidirectional embeddings, overrides and isolates (U+202A..U+202E,
    // U+2066..U+2069) become \xHH or \uHHHH. A backslash becomes \\, so an escape in the log
    // always stands for the character, never for text that held the escape.
    static QString escaped(QStringView text);
    // "[File:line] function → text"; only the last path component of `file` is written.
    static QString composeMessage(const QString& text, const QString& file, const QString& function, int line);
    // "configure()" from a compiler's full function signature.
    static QString functionName(const char* signature);

    static Sink sink();
    static void setSink(Sink sink);

    static QList<DiagnosticLogEntry> diagnosticEntries(int limit);
    static QString diagnosticText(int limit);

    static QString rawValue(Level level);
    static std::optional<Level> levelFromRawValue(QStringView text);

private:
    void log(Level level, const QString& message, std::source_location location,
             const std::optional<ErrorInfo>& error) const;

    QString m_subsystem;
    QString m_category;
};

struct DiagnosticLogEntry {
    Date at;
    NimbraLogger::Level level = NimbraLogger::Level::info;
    QString category;
    QString message;
    bool operator==(const DiagnosticLogEntry&) const = default;
};

// Whole seconds and "s" (2.9 s gives "2s"), for the service-side modules.
QString durationLogged(std::chrono::nanoseconds duration);
double durationTimeInterval(std::chrono::nanoseconds duration);

} // namespace nimbra
