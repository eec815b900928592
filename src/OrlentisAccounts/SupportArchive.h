#pragma once

#include "NimbraCore/Date.h"
#include "OrlentisAccounts/LogTimeframe.h"
#include "OrlentisAccounts/SavedLogReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace orlentis {

// The ZIP file sent with a support request: "report.txt" (the caller's device report and a header
// about the logs) and one "logs/<day>.log" member per saved log file of the timeframe, oldest day
// first, every member redacted. Members are stored, not compressed. Each archive gets a folder of
// its own in the temporary directory (0700, the file 0600), which remove() deletes after the send.
// Blocking file work on the caller's thread.
class SupportArchive {
public:
    SupportArchive() = delete;

    // The budget of selected log bytes (before redaction) of one archive.
    static constexpr qint64 maximumLogBytes = 8'388'608;
    static constexpr const char16_t* kFileName = u"Orlentis-Support.zip";
    static constexpr const char16_t* kFolderPrefix = u"Orlentis-Support-";

    struct Member {
        QString name;
        QByteArray data;
        bool operator==(const Member&) const = default;
    };

    // Where the saved logs are and since when logging is on.
    struct Logs {
        QStringList files; // oldest day first
        std::optional<nimbra::Date> enabledAt;
        // The crash reports kept on this computer, packed as "crash-reports/<name>".
        QStringList crashReports;

        // The shared file log writer's files.
        static Logs saved();
        // The ".log" files of a folder (regular files, no links), by name.
        static Logs inFolder(const QString& folder);
    };

    struct Created {
        QString path;
        SupportLogSummary summary;
    };

    // Where the application keeps its crash reports (0700, the reports 0600).
    static QString crashReportFolder();
    // The "crash-*.report" files of a folder (regular files, no links), by name.
    static QStringList crashReportsIn(const QString& folder);

    // Errors are finished sentences; nothing is left behind on failure.
    static std::expected<Created, QString> create(const QString& report, LogTimeframe timeframe, nimbra::Date now,
                                                  const Logs& logs = Logs::saved());
    static std::expected<SupportLogSummary, QString> summary(LogTimeframe timeframe, nimbra::Date now,
                                                             const Logs& logs = Logs::saved());
    // The size of every saved log file; unreadable ones count 0.
    static qint64 savedLogBytes(const Logs& logs = Logs::saved());
    // Deletes an archive made by create() with its folder; any other path is left alone.
    static void remove(const QString& path);

    static QString header(LogTimeframe timeframe, const LogTimeRange& range, const SupportLogSummary& summary,
                          std::optional<nimbra::Date> enabledAt);
    static QList<Member> members(const QString& text, const QList<std::pair<QString, QByteArray>>& parts);
    static std::expected<QByteArray, QString> zipArchive(const QList<Member>& members);
};

} // namespace orlentis
