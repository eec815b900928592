#include "Platform/DefaultsDatabase.h"

#include "Platform/UserFolders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

std::mutex g_standardMutex;
std::shared_ptr<DefaultsDatabase> g_standard;
std::optional<DefaultsDatabase::OpenFailure> g_standardFailure;

using Reason = DefaultsDatabase::OpenFailure::Reason;

// What a failed call on the file means for a person: the system's own error first, SQLite's after.
std::optional<Reason> reasonOf(int systemError, int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG || primary == SQLITE_FULL)
        return Reason::diskFull;
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS || primary == SQLITE_READONLY
        || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return Reason::noPermission;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return Reason::damaged;
    return std::nullopt;
}

DefaultsDatabase::OpenFailure openFailure(const QString& path, std::optional<Reason> reason)
{
    DefaultsDatabase::OpenFailure failure{reason.value_or(Reason::unavailable), path, {}};
    switch (failure.reason) {
    case Reason::diskFull:
        failure.sentence = QStringLiteral("The settings could not be opened because the disk is full.");
        break;
    case Reason::damaged:
        failure.sentence = QStringLiteral("The settings could not be opened because the settings file is damaged.");
        break;
    case Reason::noPermission:
        failure.sentence = QStringLiteral(
            "The settings could not be opened because Orlentis is not allowed to read and write the settings file.");
        break;
    case Reason::unavailable:
        failure.sentence = QStringLiteral("The settings database could not be opened.");
        break;
    }
    return failure;
}

DefaultsDatabase::OpenFailure sqliteFailure(const QString& path, sqlite3* db)
{
    return openFailure(path, reasonOf(sqlite3_system_errno(db), sqlite3_extended_errcode(db)));
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Every problem `PRAGMA quick_check` finds; empty for a sound file. Fails when the check cannot
// run to its end (not a database, shorter than its header says, a page of the table unreadable).
std::expected<QStringList, int> integrityProblems(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(20)", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(sqlite3_extended_errcode(db));
    }
    QStringList problems;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (line != u"ok")
            problems.append(line);
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        return std::unexpected(sqlite3_extended_errcode(db));
    return problems;
}

struct StoredRow {
    int type = 0;
    QByteArray value;
    bool operator==(const StoredRow&) const = default;
};

// What SQLite can still read of a damaged file: the rows, by their key's bytes, and what is lost.
struct Salvage {
    std::map<QByteArray, StoredRow> rows;
    DefaultsDatabase::Unreadable unreadable;
    bool readNothing = false; // not even the table is found: the file is not read at all
};

// The keys a scan in key order reaches, and whether it reached the last. A scan, unlike a lookup,
// compares no keys: it reads each key from its row's own page, so a value whose overflow pages are
// lost does not stop it, where a lookup that compares with that row fails. Only a page of rows
// that cannot be read ends it.
struct KeyScan {
    QList<QByteArray> keys;
    bool whole = false;
};

KeyScan scanKeys(sqlite3* db, bool descending)
{
    KeyScan scan;
    Statement statement(db, descending ? "SELECT key FROM defaults ORDER BY key DESC" : "SELECT key FROM defaults ORDER BY key");
    if (!statement)
        return scan;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        scan.keys.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement.get(), 0)),
                                    sqlite3_column_bytes(statement.get(), 0)));
    }
    scan.whole = step == SQLITE_DONE;
    return scan;
}

// Reads the rows in key order into `salvage`, all but the values of `skipped` (which the scan
// then never touches); returns how many rows it passed before it ended or failed.
qsizetype scanRows(sqlite3* db, bool descending, const QList<QByteArray>& skipped, Salvage& salvage)
{
    QByteArray sql = "SELECT key, type, ";
    if (skipped.isEmpty()) {
        sql += "value";
    } else {
        sql += "CASE WHEN key IN (?";
        for (qsizetype index = 1; index < skipped.size(); ++index)
            sql += ", ?";
        sql += ") THEN NULL ELSE value END";
    }
    sql += descending ? " FROM defaults ORDER BY key DESC" : " FROM defaults ORDER BY key";
    Statement statement(db, sql.constData());
    if (!statement)
        return 0;
    for (qsizetype index = 0; index < skipped.size(); ++index)
        sqlite3_bind_text(statement.get(), int(index + 1), skipped[index].constData(), int(skipped[index].size()), SQLITE_TRANSIENT);
    qsizetype passed = 0;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        ++passed;
        if (sqlite3_column_type(statement.get(), 2) == SQLITE_NULL)
            continue; // skipped: the value column never holds NULL
        const QByteArray key(static_cast<const char*>(sqlite3_column_blob(statement.get(), 0)), sqlite3_column_bytes(statement.get(), 0));
        const void* blob = sqlite3_column_blob(statement.get(), 2);
        salvage.rows[key] = StoredRow{sqlite3_column_int(statement.get(), 1),
                                      QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement.get(), 2))};
    }
    return passed;
}

// Every row that can be read, row by row: from the first key on, and when a page of rows stops
// that, from the last key back. A row whose value cannot be read is named by its key and passed,
// as are the rows in `skipped` (whose values SQLite reads, but not as they were written). Rows
// between two unreadable pages are out of reach of both.
Salvage salvageRows(sqlite3* db, QList<QByteArray> skipped)
{
    Salvage salvage;
    // A file whose list of tables cannot be read is not known to be the settings at all.
    Statement table(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'defaults'");
    if (!table || sqlite3_step(table.get()) != SQLITE_ROW) {
        salvage.readNothing = true;
        return salvage;
    }
    const KeyScan forward = scanKeys(db, false);
    const KeyScan backward = forward.whole ? KeyScan{} : scanKeys(db, true);
    for (const KeyScan* scan : {&forward, &backward}) {
        if (scan == &backward && forward.whole)
            break;
        for (;;) {
            const qsizetype passed = scanRows(db, scan == &backward, skipped, salvage);
            // A scan that stops at a key it could read stops at that row's value.
            if (passed >= scan->keys.size() || skipped.contains(scan->keys[passed]))
                break;
            skipped.append(scan->keys[passed]);
        }
    }
    for (const QByteArray& key : std::as_const(skipped))
        salvage.unreadable.keys.append(QString::fromUtf8(key));
    salvage.unreadable.keys.sort();
    salvage.unreadable.unnamedRows = !forward.whole;
    salvage.unreadable.noneRead = salvage.rows.empty() && !forward.whole;
    return salvage;
}

bool copyPrivately(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    if (!QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

// How many copies of damaged files are kept beside the settings: each is as large as the file, and
// a later damage should not be refused because earlier ones were kept.
constexpr int kKeptDamagedCopies = 3;

// The copies kept beside `path` ("<name>.damaged-<date>" and "<name>.damaged-<date>-<n>"), oldest
// first. Their write-ahead logs and anything else that only starts the same are not copies.
QFileInfoList damagedCopies(const QString& path)
{
    const QFileInfo file(path);
    static const QRegularExpression kSuffix(QStringLiteral("^\\.damaged-\\d{4}-\\d{2}-\\d{2}(-\\d+)?$"));
    QFileInfoList copies;
    const QFileInfoList entries = QDir(file.absolutePath())
                                      .entryInfoList({file.fileName() + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden,
                                                     QDir::Time | QDir::Reversed);
    for (const QFileInfo& entry : entries) {
        if (kSuffix.match(entry.fileName().mid(file.fileName().size())).hasMatch())
            copies.append(entry);
    }
    return copies;
}

// A varint of the file format: big-endian groups of seven bits, the ninth byte whole.
std::optional<quint64> readVarint(const QByteArray& bytes, qsizetype& at)
{
    quint64 value = 0;
    for (int index = 0; index < 9; ++index, ++at) {
        if (at >= bytes.size())
            return std::nullopt;
        const auto byte = uchar(bytes[at]);
        if (index == 8) {
            ++at;
            return (value << 8) | byte;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) {
            ++at;
            return value;
        }
    }
    return std::nullopt;
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16((uchar(bytes[at]) << 8) | uchar(bytes[at + 1]));
}

// The key of cell `cell` of page `page` in the database file `file` (no log beside it), when that
// cell's row goes on to overflow pages: the check names a damaged overflow chain by its cell, and
// SQLite reads such a value without a fault when only its last page was written over.
std::optional<QByteArray> overflowingKeyAt(const QString& file, qint64 page, int cell)
{
    QFile database(file);
    if (page < 1 || !database.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = database.read(100);
    if (header.size() < 100)
        return std::nullopt;
    const qint64 pageSize = bigEndian16(header, 16) == 1 ? 65536 : bigEndian16(header, 16);
    const qint64 usable = pageSize - uchar(header[20]);
    if (pageSize < 512 || !database.seek((page - 1) * pageSize))
        return std::nullopt;
    const QByteArray bytes = database.read(pageSize);
    const qsizetype start = page == 1 ? 100 : 0;
    if (bytes.size() != pageSize)
        return std::nullopt;
    // Only the key-ordered pages of a table without row ids: leaf 0x0A, interior 0x02.
    const auto kind = uchar(bytes[start]);
    if (kind != 0x0A && kind != 0x02)
        return std::nullopt;
    const qsizetype pointers = start + (kind == 0x0A ? 8 : 12);
    if (cell < 0 || cell >= bigEndian16(bytes, start + 3) || pointers + 2 * cell + 2 > bytes.size())
        return std::nullopt;
    qsizetype at = bigEndian16(bytes, pointers + 2 * cell) + (kind == 0x02 ? 4 : 0);
    const auto payload = readVarint(bytes, at);
    const qint64 maxLocal = (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    if (!payload || qint64(*payload) <= maxLocal)
        return std::nullopt;
    qint64 local = minLocal + (qint64(*payload) - minLocal) % (usable - 4);
    if (local > maxLocal)
        local = minLocal;
    const qsizetype record = at;
    const auto headerSize = readVarint(bytes, at);
    const auto keyType = readVarint(bytes, at);
    if (!headerSize || !keyType || *keyType < 13 || *keyType % 2 == 0)
        return std::nullopt;
    const qsizetype keyAt = record + qsizetype(*headerSize);
    const qsizetype keySize = qsizetype((*keyType - 13) / 2);
    if (keyAt + keySize > record + local || keyAt + keySize > bytes.size())
        return std::nullopt;
    return bytes.mid(keyAt, keySize);
}

// A database file as SQLite reads it: what can be read of its rows, and its pages with its log
// moved into them (all but the header, which a change of journal mode alone rewrites). Two files
// with the same pages are the same damage, however their bytes were split between file and log.
struct FileContent {
    Salvage salvage;
    QByteArray pages;
};

// What the database file at `file` (with its log, when one lies beside it) holds, read without
// writing to it: from a scratch copy of the pair in the same folder, moved into one file so that
// its pages can be read as they are.
std::optional<FileContent> readContent(const QString& file)
{
    QTemporaryDir scratch(QFileInfo(file).absolutePath() + QStringLiteral("/.damaged-check-XXXXXX"));
    const QString readable = scratch.filePath(QStringLiteral("check.sqlite"));
    const QString wal = file + QStringLiteral("-wal");
    if (!scratch.isValid() || !copyPrivately(file, readable)
        || (QFileInfo(wal).size() > 0 && !copyPrivately(wal, readable + QStringLiteral("-wal"))))
        return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<FileContent> content;
    if (sqlite3_open_v2(QFile::encodeName(readable).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        QList<QByteArray> skipped;
        static const QRegularExpression kCell(QStringLiteral("On tree page (\\d+) cell (\\d+): "));
        for (const QString& problem : integrityProblems(db).value_or(QStringList())) {
            for (auto match = kCell.globalMatch(problem); match.hasNext();) {
                const auto found = match.next();
                const auto key = overflowingKeyAt(readable, found.captured(1).toLongLong(), found.captured(2).toInt());
                if (key && !skipped.contains(*key))
                    skipped.append(*key);
            }
        }
        content = FileContent{salvageRows(db, skipped), {}};
    }
    sqlite3_close(db);
    if (content) {
        QFile pages(readable);
        if (!pages.open(QIODevice::ReadOnly))
            return std::nullopt;
        content->pages = pages.readAll().mid(100);
    }
    return content;
}

// Keeps the damaged file (and its write-ahead log, which holds the latest settings) beside it as
// "<name>.damaged-<date>", before anything writes to it. A damage already kept (a copy with the
// same pages, whether its log was moved into the file since or not) is not copied again, and only
// the newest few copies stay.
std::optional<QString> keepDamagedCopy(const QString& path, const FileContent& content)
{
    const QString wal = path + QStringLiteral("-wal");
    // An empty log (SQLite makes one when it opens a file left in WAL mode) holds nothing to keep.
    const bool hasWal = QFileInfo(wal).size() > 0;
    QFileInfoList copies = damagedCopies(path);
    for (auto it = copies.crbegin(); it != copies.crend(); ++it) {
        if (const auto kept = readContent(it->absoluteFilePath()); kept && kept->pages == content.pages)
            return it->absoluteFilePath();
    }
    const QString stem = path + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
    QString copy = stem;
    for (int attempt = 2; QFileInfo::exists(copy) || QFileInfo::exists(copy + QStringLiteral("-wal")); ++attempt)
        copy = stem + u'-' + QString::number(attempt);
    if (!copyPrivately(path, copy))
        return std::nullopt;
    if (hasWal && !copyPrivately(wal, copy + QStringLiteral("-wal"))) {
        QFile::remove(copy);
        return std::nullopt;
    }
    for (qsizetype index = 0; index + kKeptDamagedCopies - 1 < copies.size(); ++index) {
        QFile::remove(copies[index].absoluteFilePath());
        QFile::remove(copies[index].absoluteFilePath() + QStringLiteral("-wal"));
    }
    return copy;
}

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, "
                                     "type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;";

// Writes the rows read from the damaged file at `path` into a new file and puts it in the damaged
// one's place: a new file has none of the old one's pages, so no damage of any page (a row's, an
// overflow page, a free page) comes with it. The damaged file must be closed.
bool replaceWithMendedFile(const QString& path, const Salvage& content)
{
    const QString mending = path + QStringLiteral(".mending");
    const QByteArray nativeMending = QFile::encodeName(mending);
    const auto discard = [&] {
        QFile::remove(mending);
        QFile::remove(mending + QStringLiteral("-journal"));
        return false;
    };
    discard();
    const int fd = ::open(nativeMending.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    sqlite3* db = nullptr;
    bool written = sqlite3_open_v2(nativeMending.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (written) {
        Statement insert(db, "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3)");
        written = bool(insert);
        for (auto it = content.rows.cbegin(); written && it != content.rows.cend(); ++it) {
            sqlite3_reset(insert.get());
            sqlite3_bind_text(insert.get(), 1, it->first.constData(), int(it->first.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert.get(), 2, it->second.type);
            sqlite3_bind_blob(insert.get(), 3, it->second.value.constData(), int(it->second.value.size()), SQLITE_TRANSIENT);
            written = sqlite3_step(insert.get()) == SQLITE_DONE;
        }
    }
    written = written && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    written = sqlite3_close(db) == SQLITE_OK && written;
    if (!written)
        return discard();
    // The damaged file's log and index belong to it: read with the new file they would bring back
    // its pages, so they go before the new file takes its name.
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + side) && !QFile::remove(path + side))
            return discard();
    }
    if (::rename(nativeMending.constData(), QFile::encodeName(path).constData()) != 0)
        return discard();
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

} // namespace

DefaultsDatabase::Value DefaultsDatabase::Value::fromDouble(double value)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {ValueType::real, QByteArray(buffer, end - buffer)};
}

std::optional<bool> DefaultsDatabase::Value::toBool() const
{
    if (type == ValueType::boolean || type == ValueType::integer)
        return bytes != "0";
    if (type == ValueType::real) {
        if (auto number = toDouble())
            return *number != 0;
    }
    return std::nullopt;
}

std::optional<qint64> DefaultsDatabase::Value::toInteger() const
{
    if (type == ValueType::integer || type == ValueType::boolean) {
        qint64 value = 0;
        auto [ptr, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
        if (ec == std::errc() && ptr == bytes.constData() + bytes.size())
            return value;
    }
    if (type == ValueType::real) {
        // Converting a double outside the 64-bit range (or NaN) is undefined behaviour.
        const std::optional<double> number = toDouble();
        if (number && std::isfinite(*number) && *number >= -9223372036854775808.0 && *number < 9223372036854775808.0)
            return qint64(*number);
    }
    return std::nullopt;
}

std::optional<double> DefaultsDatabase::Value::toDouble() const
{
    if (type != ValueType::real && type != ValueType::integer && type != ValueType::boolean)
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (ec != std::errc() || ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<QString> DefaultsDatabase::Value::toString() const
{
    if (type != ValueType::string)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::expected<std::shared_ptr<DefaultsDatabase>, QString> DefaultsDatabase::open(const QString& path)
{
    auto opened = openChecked(path);
    if (!opened)
        return std::unexpected(opened.error().sentence);
    return *opened;
}

std::expected<std::shared_ptr<DefaultsDatabase>, DefaultsDatabase::OpenFailure>
DefaultsDatabase::openChecked(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        auto failure = openFailure(path, reasonOf(errno, SQLITE_OK));
        if (failure.reason == Reason::unavailable)
            failure.sentence = QStringLiteral("The settings folder could not be created.");
        return std::unexpected(failure);
    }
    // Others lose what they could read; the owner keeps the rights they chose. A folder they took
    // the write right from is theirs to keep as it is, as a read-only file is.
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat folderStatus {};
    if (::stat(nativeFolder.constData(), &folderStatus) == 0) {
        if ((folderStatus.st_mode & S_IRWXU) != S_IRWXU) {
            // Said of the folder: the file in it may well be writable, or not be there at all.
            auto failure = openFailure(path, Reason::noPermission);
            const bool fileThere = QFileInfo::exists(path);
            failure.sentence = !(folderStatus.st_mode & S_IRUSR) || !(folderStatus.st_mode & S_IXUSR)
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to open the settings "
                                 "folder.")
                : !fileThere
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to write in the "
                                 "settings folder, so no settings file can be made there.")
                : ::access(QFile::encodeName(path).constData(), W_OK) == 0
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to write in the "
                                 "settings folder, which it needs beside the settings file; the file itself is "
                                 "writable.")
                : QStringLiteral("The settings could not be opened because Orlentis is not allowed to write the "
                                 "settings file or in its folder.");
            return std::unexpected(failure);
        }
        ::chmod(nativeFolder.constData(), 0700);
    }
    // Create the file ourselves so it is 0600 from the start; SQLite gives its WAL files the same mode.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(openFailure(path, reasonOf(errno, SQLITE_OK)));
    ::fchmod(fd, 0600);
    ::close(fd);

    sqlite3* db = nullptr;
    const auto openFile = [&]() -> std::optional<OpenFailure> {
        if (sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            return std::nullopt;
        }
        const auto failure = db ? sqliteFailure(path, db) : openFailure(path, std::nullopt);
        sqlite3_close(db);
        db = nullptr;
        return failure;
    };
    if (const auto failure = openFile())
        return std::unexpected(*failure);
    // Checked before the first write (even switching the journal mode writes the header): a file
    // that is not known to be the settings is left untouched, and a damaged one is copied before it
    // is used.
    std::optional<QString> damagedCopy;
    Unreadable unreadable;
    const auto problems = integrityProblems(db);
    if (!problems || !problems->isEmpty()) {
        auto failure = sqliteFailure(path, db);
        if (failure.reason == Reason::unavailable)
            failure = openFailure(path, Reason::damaged);
        const std::optional<FileContent> content = readContent(path);
        if (content && content->salvage.readNothing) {
            sqlite3_close(db);
            return std::unexpected(failure);
        }
        damagedCopy = content ? keepDamagedCopy(path, *content) : std::nullopt;
        if (!damagedCopy) {
            // Without a copy the damaged file is not written to: nothing else could bring it back.
            sqlite3_close(db);
            return std::unexpected(openFailure(path, Reason::damaged));
        }
        unreadable = content->salvage.unreadable;
        // With its copy kept, what could be read goes on in a new file, so that every later save
        // lands on sound pages and the next launch finds the file sound.
        sqlite3_close(db);
        db = nullptr;
        const bool mended = replaceWithMendedFile(path, content->salvage);
        if (const auto reopened = openFile())
            return std::unexpected(*reopened);
        if (!mended && !problems) {
            // Not even a new file could be written (a full disk): the old one cannot take writes.
            sqlite3_close(db);
            return std::unexpected(failure);
        }
    }
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        auto failure = sqliteFailure(path, db);
        if (failure.reason == Reason::unavailable)
            failure = openFailure(path, Reason::damaged);
        sqlite3_close(db);
        return std::unexpected(failure);
    }
    auto database = std::shared_ptr<DefaultsDatabase>(new DefaultsDatabase(path, db));
    database->m_damagedCopy = damagedCopy;
    database->m_unreadable = unreadable;
    return database;
}

QString DefaultsDatabase::standardPath()
{
    return userConfigFolder() + QStringLiteral("/Orlentis/defaults.sqlite");
}

std::shared_ptr<DefaultsDatabase> DefaultsDatabase::standard()
{
    std::lock_guard lock(g_standardMutex);
    const QString path = standardPath();
    if (g_standard && g_standard->path() == path)
        return g_standard;
    if (g_standardFailure && g_standardFailure->path == path)
        return nullptr;
    auto opened = openChecked(path);
    g_standard = opened ? *opened : nullptr;
    g_standardFailure = opened ? std::nullopt : std::optional(opened.error());
    return g_standard;
}

std::optional<DefaultsDatabase::OpenFailure> DefaultsDatabase::standardFailure()
{
    std::lock_guard lock(g_standardMutex);
    return g_standardFailure;
}

void DefaultsDatabase::resetStandard()
{
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
    g_standardFailure.reset();
}

DefaultsDatabase::DefaultsDatabase(QString path, sqlite3* db)
    : m_path(std::move(path))
    , m_db(db)
{
}

DefaultsDatabase::~DefaultsDatabase()
{
    sqlite3_close(m_db);
}

void DefaultsDatabase::setBusyTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(m_mutex);
    sqlite3_busy_timeout(m_db, int(timeout.count()));
}

void DefaultsDatabase::limitPageCount(qint64 pages)
{
    std::lock_guard lock(m_mutex);
    const QByteArray pragma = "PRAGMA max_page_count = " + QByteArray::number(pages);
    sqlite3_exec(m_db, pragma.constData(), nullptr, nullptr, nullptr);
}

qint64 DefaultsDatabase::pageCount() const
{
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "PRAGMA page_count");
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(statement.get(), 0);
}

QString DefaultsDatabase::lastError() const
{
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("The settings could not be saved because the database stayed locked.");
    switch (reasonOf(sqlite3_system_errno(m_db), sqlite3_extended_errcode(m_db)).value_or(Reason::unavailable)) {
    case Reason::diskFull:
        return QStringLiteral("The settings could not be saved because the disk is full.");
    case Reason::noPermission:
        return QStringLiteral("The settings could not be saved because Orlentis is not allowed to write the settings file.");
    case Reason::damaged:
        return QStringLiteral("The settings could not be saved because the settings file is damaged.");
    case Reason::unavailable:
        break;
    }
    // What failed, in a person's words: the file's own input or output, else its use at all.
    const int extended = sqlite3_extended_errcode(m_db);
    if (code == SQLITE_IOERR) {
        if (extended == SQLITE_IOERR_READ || extended == SQLITE_IOERR_SHORT_READ)
            return QStringLiteral("The settings could not be read because the settings file could not be read from the disk.");
        return QStringLiteral("The settings could not be saved because the settings file could not be written to the disk.");
    }
    return QStringLiteral("The settings could not be saved because the settings file could not be used.");
}

std::expected<std::optional<DefaultsDatabase::Value>, QString> DefaultsDatabase::read(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT type, value FROM defaults WHERE key = ?1");
    if (!statement)
        return std::unexpected(lastError());
    bindText(statement.get(), 1, key);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE)
        return std::optional<Value>();
    if (step != SQLITE_ROW)
        return std::unexpected(lastError());
    Value value;
    value.type = ValueType(sqlite3_column_int(statement.get(), 0));
    const void* blob = sqlite3_column_blob(statement.get(), 1);
    value.bytes = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement.get(), 1));
    return std::optional<Value>(std::move(value));
}

std::optional<DefaultsDatabase::Value> DefaultsDatabase::value(const QString& key) const
{
    auto result = read(key);
    return result ? *result : std::nullopt;
}

std::expected<void, QString> DefaultsDatabase::setValue(const QString& key, const Value& value)
{
    return apply({Change{key, value}});
}

std::expected<void, QString> DefaultsDatabase::remove(const QString& key)
{
    return apply({Change{key, std::nullopt}});
}

std::expected<void, QString> DefaultsDatabase::apply(const QList<Change>& changes)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    auto result = applyLocked(changes);
    if (!result) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString error = lastError();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(error);
    }
    return {};
}

std::expected<void, QString> DefaultsDatabase::applyLocked(const QList<Change>& changes)
{
    Statement upsert(m_db, "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    Statement erase(m_db, "DELETE FROM defaults WHERE key = ?1");
    if (!upsert || !erase)
        return std::unexpected(lastError());
    for (const Change& change : changes) {
        sqlite3_stmt* statement = change.value ? upsert.get() : erase.get();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        bindText(statement, 1, change.key);
        if (change.value) {
            sqlite3_bind_int(statement, 2, int(change.value->type));
            sqlite3_bind_blob(statement, 3, change.value->bytes.constData(), int(change.value->bytes.size()),
                              SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            return std::unexpected(lastError());
    }
    return {};
}

std::expected<void, QString> DefaultsDatabase::settleIntoFile()
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    // Leaving WAL mode needs the only connection; SQLite then deletes the log and its index.
    Statement mode(m_db, "PRAGMA journal_mode=DELETE");
    if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW)
        return std::unexpected(lastError());
    const auto* journal = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
    if (!journal || qstricmp(journal, "delete") != 0)
        return std::unexpected(QStringLiteral("The settings stay in the write-ahead file while another connection has them open."));
    return {};
}

std::expected<QStringList, QString> DefaultsDatabase::keys(const QString& prefix) const
{
    std::lock_guard lock(m_mutex);
    // substr comparison, not LIKE: keys may hold "_" and "%".
    Statement statement(m_db, "SELECT key FROM defaults WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key");
    if (!statement)
        return std::unexpected(lastError());
    bindText(statement.get(), 1, prefix);
    QStringList keys;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        keys.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0))));
    if (step != SQLITE_DONE)
        return std::unexpected(lastError());
    return keys;
}

std::optional<bool> DefaultsDatabase::boolValue(const QString& key) const
{
    auto stored = value(key);
    return stored ? stored->toBool() : std::nullopt;
}

std::optional<double> DefaultsDatabase::doubleValue(const QString& key) const
{
    auto stored = value(key);
    return stored ? stored->toDouble() : std::nullopt;
}

std::optional<QString> DefaultsDatabase::stringValue(const QString& key) const
{
    auto stored = value(key);
    return stored ? stored->toString() : std::nullopt;
}

std::optional<QByteArray> DefaultsDatabase::dataValue(const QString& key) const
{
    auto stored = value(key);
    if (!stored || stored->type != ValueType::data)
        return std::nullopt;
    return stored->bytes;
}

} // namespace orlentis
