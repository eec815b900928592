#pragma once

#include "NimbraCore/Date.h"
#include "OrlentisAccounts/LogTimeframe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

namespace orlentis {

// Reads the time stamp of a saved log line ("[LEVEL] [category] yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm
// message"), parsing each whole second and zone once: neighbouring lines mostly share it.
class TimestampReader {
public:
    std::optional<nimbra::Date> read(QByteArrayView line);

    // Where the time stamp of a line starts; nothing for a line of another shape.
    static std::optional<qsizetype> timestampStart(QByteArrayView line);

private:
    QByteArray m_lastSecond;
    std::optional<nimbra::Date> m_lastDate;
};

// The saved log lines of a time range, newest first within a byte budget: each file is read in
// 1 MiB chunks and trimmed to its newest whole lines, and the budget shrinks from the newest file
// backwards. A line without a time stamp (a continuation of a message with line feeds) goes with
// the line before it. Blocking file reads on the caller's thread.
class SavedLogReader {
public:
    SavedLogReader() = delete;

    static constexpr qsizetype kChunkBytes = 1'048'576;

    struct Selection {
        QList<std::pair<QString, QByteArray>> parts; // file name, selected lines; oldest file first
        qint64 entryCount = 0;
        qint64 byteCount = 0;
        bool leftOutOlder = false;

        SupportLogSummary summary() const { return {entryCount, byteCount, leftOutOlder}; }
    };

    // The error is a finished sentence.
    static std::expected<std::pair<QByteArray, bool>, QString> readSavedLog(const QString& path, const LogTimeRange& range,
                                                                            qint64 limit, TimestampReader& reader);
    static QByteArray newestLines(const QByteArray& bytes, qint64 limit);
    // `files` in the log writer's order: oldest day first.
    static std::expected<Selection, QString> collect(const QStringList& files, const LogTimeRange& range, qint64 budget);
    static qint64 countEntries(QByteArrayView bytes, TimestampReader& reader);
};

} // namespace orlentis
