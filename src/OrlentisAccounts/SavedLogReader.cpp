#include "OrlentisAccounts/SavedLogReader.h"

#include "CameraSupport/FileLogWriter.h"

#include <QFile>
#include <QFileInfo>

namespace orlentis {

namespace {

constexpr qsizetype kStampLength = 31;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

QString unreadable(const QString& path)
{
    return QStringLiteral("The saved log \"") + QFileInfo(path).fileName() + QStringLiteral("\" could not be read.");
}

} // namespace

std::optional<qsizetype> TimestampReader::timestampStart(QByteArrayView line)
{
    const qsizetype n = line.size();
    if (n < 1 || line[0] != '[')
        return std::nullopt;
    qsizetype i = 1;
    while (i < n && line[i] >= 'A' && line[i] <= 'Z')
        ++i;
    if (i == 1 || i + 2 >= n || line[i] != ']' || line[i + 1] != ' ' || line[i + 2] != '[')
        return std::nullopt;
    i += 3;
    while (i < n && line[i] != ']')
        ++i;
    if (i + 1 >= n || line[i + 1] != ' ')
        return std::nullopt;
    return i + 2;
}

std::optional<nimbra::Date> TimestampReader::read(QByteArrayView line)
{
    const auto start = timestampStart(line);
    if (!start || line.size() - *start < kStampLength)
        return std::nullopt;
    const QByteArrayView r = line.sliced(*start, kStampLength);
    if (r[4] != '-' || r[7] != '-' || r[10] != ' ' || r[13] != ':' || r[16] != ':' || r[19] != '.'
        || (r[26] != '+' && r[26] != '-'))
        return std::nullopt;
    int micros = 0;
    for (qsizetype i = 20; i < 26; ++i) {
        if (!isDigit(r[i]))
            return std::nullopt;
        micros = micros * 10 + (r[i] - '0');
    }
    const QByteArray key = r.first(19).toByteArray() + r.sliced(26, 5).toByteArray();
    if (key != m_lastSecond) {
        const QByteArray whole = r.first(19).toByteArray() + ".000000" + r.sliced(26, 5).toByteArray();
        const auto parsed = FileLogWriter::dateFromLogTimestamp(QString::fromLatin1(whole));
        if (!parsed)
            return std::nullopt;
        m_lastSecond = key;
        m_lastDate = parsed;
    }
    if (!m_lastDate)
        return std::nullopt;
    return m_lastDate->addingSeconds(micros / 1'000'000.0);
}

QByteArray SavedLogReader::newestLines(const QByteArray& bytes, qint64 limit)
{
    if (bytes.size() <= limit)
        return bytes;
    if (limit <= 0)
        return {};
    const qsizetype cut = bytes.size() - limit;
    if (bytes[cut - 1] == '\n')
        return bytes.sliced(cut);
    const qsizetype feed = bytes.indexOf('\n', cut);
    if (feed < 0)
        return {};
    return bytes.sliced(feed + 1);
}

std::expected<std::pair<QByteArray, bool>, QString> SavedLogReader::readSavedLog(const QString& path,
                                                                                const LogTimeRange& range, qint64 limit,
                                                                                TimestampReader& reader)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(unreadable(path));
    QByteArray pending;
    QByteArray output;
    bool leftOut = false;
    bool carry = !range.start;
    while (true) {
        const QByteArray chunk = file.read(kChunkBytes);
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                return std::unexpected(unreadable(path));
            break;
        }
        pending += chunk;
        qsizetype lineStart = 0;
        for (qsizetype feed = pending.indexOf('\n'); feed >= 0; feed = pending.indexOf('\n', lineStart)) {
            const QByteArrayView line(pending.constData() + lineStart, feed - lineStart);
            bool selected = carry;
            if (const auto time = reader.read(line)) {
                selected = *time <= range.end && (!range.start || *time >= *range.start);
                carry = selected;
            }
            if (selected) {
                output.append(line.data(), line.size());
                output.append('\n');
            }
            lineStart = feed + 1;
        }
        pending.remove(0, lineStart);
        if (output.size() > 2 * limit) {
            output = newestLines(output, limit);
            leftOut = true;
        }
    }
    if (output.size() > limit) {
        output = newestLines(output, limit);
        leftOut = true;
    }
    return std::pair{output, leftOut};
}

std::expected<SavedLogReader::Selection, QString> SavedLogReader::collect(const QStringList& files,
                                                                          const LogTimeRange& range, qint64 budget)
{
    TimestampReader reader;
    Selection selection;
    qint64 remaining = budget;
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        const QString& path = files.at(i);
        if (range.start) {
            const QDateTime modified = QFileInfo(path).lastModified();
            if (modified.isValid() && nimbra::Date::fromDateTime(modified) < *range.start)
                break;
        }
        if (remaining < 1) {
            selection.leftOutOlder = true;
            break;
        }
        auto read = readSavedLog(path, range, remaining, reader);
        if (!read)
            return std::unexpected(read.error());
        selection.leftOutOlder = selection.leftOutOlder || read->second;
        if (read->first.isEmpty())
            continue;
        remaining -= read->first.size();
        selection.parts.prepend({QFileInfo(path).fileName(), std::move(read->first)});
    }
    for (const auto& part : std::as_const(selection.parts)) {
        selection.byteCount += part.second.size();
        selection.entryCount += countEntries(part.second, reader);
    }
    return selection;
}

qint64 SavedLogReader::countEntries(QByteArrayView bytes, TimestampReader& reader)
{
    qint64 count = 0;
    qsizetype lineStart = 0;
    for (qsizetype feed = bytes.indexOf('\n'); feed >= 0; feed = bytes.indexOf('\n', lineStart)) {
        if (reader.read(bytes.sliced(lineStart, feed - lineStart)))
            ++count;
        lineStart = feed + 1;
    }
    return count;
}

} // namespace orlentis
