#include "OrlentisAccounts/SupportArchive.h"

#include "CameraSupport/FileLogWriter.h"
#include "OrlentisAccounts/SupportRedaction.h"

#include <QDir>
#include <QStandardPaths>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <zip.h>

#include <memory>

namespace orlentis {

namespace {

const QString kUnwritable = QStringLiteral("The support archive could not be written.");

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

} // namespace

SupportArchive::Logs SupportArchive::Logs::saved()
{
    auto& writer = FileLogWriter::shared();
    return Logs{.files = writer.savedLogFiles(), .enabledAt = writer.enabledAt(),
                .crashReports = crashReportsIn(crashReportFolder())};
}

QString SupportArchive::crashReportFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orlentis/CrashReports");
}

QStringList SupportArchive::crashReportsIn(const QString& folder)
{
    QStringList reports;
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("crash-*.report")},
                                                             QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.isFile() && !entry.isSymLink())
            reports.append(entry.absoluteFilePath());
    return reports;
}

SupportArchive::Logs SupportArchive::Logs::inFolder(const QString& folder)
{
    Logs logs;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.isFile() && !entry.isSymLink())
            logs.files.append(entry.absoluteFilePath());
    return logs;
}

std::expected<SupportLogSummary, QString> SupportArchive::summary(LogTimeframe timeframe, nimbra::Date now,
                                                                  const Logs& logs)
{
    auto selection = SavedLogReader::collect(logs.files, LogTimeframes::range(timeframe, now), maximumLogBytes);
    if (!selection)
        return std::unexpected(selection.error());
    return selection->summary();
}

std::expected<SupportArchive::Created, QString> SupportArchive::create(const QString& report, LogTimeframe timeframe,
                                                                        nimbra::Date now, const Logs& logs)
{
    const LogTimeRange range = LogTimeframes::range(timeframe, now);
    auto selection = SavedLogReader::collect(logs.files, range, maximumLogBytes);
    if (!selection)
        return std::unexpected(selection.error());
    const QString text = report + u'\n' + header(timeframe, range, selection->summary(), logs.enabledAt);
    QList<Member> packed = members(text, selection->parts);
    // Crash reports hold signal, program counters and module names only; the reporter keeps five.
    constexpr qint64 kLargestCrashReport = 256 * 1024;
    for (const QString& path : logs.crashReports) {
        QFile file(path);
        if (file.size() <= kLargestCrashReport && file.open(QIODevice::ReadOnly))
            packed.append({QStringLiteral("crash-reports/") + QFileInfo(path).fileName(), file.readAll()});
    }
    const auto zip = zipArchive(packed);
    if (!zip)
        return std::unexpected(zip.error());

    // The temporary directory is shared with other users: the folder is ours alone.
    const QString folder = QDir(QDir::tempPath())
                               .filePath(QString::fromUtf16(kFolderPrefix)
                                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::unexpected(kUnwritable);
    const QString path = QDir(folder).filePath(QString::fromUtf16(kFileName));
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
                         && file.write(*zip) == zip->size() && file.commit();
    if (!written) {
        QDir(folder).removeRecursively();
        return std::unexpected(kUnwritable);
    }
    return Created{path, selection->summary()};
}

qint64 SupportArchive::savedLogBytes(const Logs& logs)
{
    qint64 total = 0;
    for (const QString& file : logs.files) {
        const QFileInfo info(file);
        if (info.exists())
            total += info.size();
    }
    return total;
}

void SupportArchive::remove(const QString& path)
{
    const QFileInfo file(path);
    if (file.fileName() != QString::fromUtf16(kFileName))
        return;
    QDir folder = file.dir();
    if (!folder.dirName().startsWith(QString::fromUtf16(kFolderPrefix)))
        return;
    folder.removeRecursively();
}

QString SupportArchive::header(LogTimeframe timeframe, const LogTimeRange& range, const SupportLogSummary& summary,
                               std::optional<nimbra::Date> enabledAt)
{
    QString logs = QStringLiteral("Logs: ") + LogTimeframes::title(timeframe).toLower() + QStringLiteral(", ");
    if (range.start)
        logs += QStringLiteral("from ") + FileLogWriter::logTimestamp(*range.start) + u' ';
    logs += QStringLiteral("through ") + FileLogWriter::logTimestamp(range.end);
    QString entries = QStringLiteral("Log entries: ") + QString::number(summary.entryCount) + QStringLiteral(", ")
                      + QString::number(summary.byteCount) + QStringLiteral(" bytes");
    if (summary.leftOutOlder)
        entries += QStringLiteral(", older entries left out to stay within ") + QString::number(maximumLogBytes)
                   + QStringLiteral(" bytes");
    const QString logging =
        QStringLiteral("Diagnostic logging: ")
        + (enabledAt ? QStringLiteral("on since ") + FileLogWriter::logTimestamp(*enabledAt) : QStringLiteral("off"));
    return logs + u'\n' + entries + u'\n' + logging;
}

QList<SupportArchive::Member> SupportArchive::members(const QString& text,
                                                      const QList<std::pair<QString, QByteArray>>& parts)
{
    QList<Member> list{{QStringLiteral("report.txt"), SupportRedaction::redactURLs(text).toUtf8()}};
    for (const auto& [name, bytes] : parts)
        list.append({QStringLiteral("logs/") + name, SupportRedaction::redactURLs(QString::fromUtf8(bytes)).toUtf8()});
    return list;
}

std::expected<QByteArray, QString> SupportArchive::zipArchive(const QList<Member>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        return std::unexpected(kUnwritable);
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive)
        return std::unexpected(kUnwritable);
    zip_source_keep(buffer.get()); // the archive's close would free it; its bytes are read after
    for (const Member& member : members) {
        zip_source_t* data = zip_source_buffer(archive, member.data.constData(), member.data.size(), 0);
        const QByteArray name = member.name.toUtf8();
        const zip_int64_t index = data ? zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            zip_discard(archive);
            return std::unexpected(kUnwritable);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // A fixed date, so the archive does not tell when it was packed; a day past the DOS epoch so
        // that no time zone moves it before 1980.
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 315532800 + 86400, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return std::unexpected(kUnwritable);
    }
    zip_stat_t stat;
    if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0)
        return std::unexpected(kUnwritable);
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return std::unexpected(kUnwritable);
    return bytes;
}

} // namespace orlentis
