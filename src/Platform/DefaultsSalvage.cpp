#include "Platform/DefaultsSalvage.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace orlentis {

namespace {

class Query {
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// What SQLite can still read of a damaged file: the rows, by their key's bytes, and what is lost.
struct RowsRead {
    std::map<QByteArray, DefaultsSalvage::Row> rows;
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
    Query statement(db, descending ? "SELECT key FROM defaults ORDER BY key DESC" : "SELECT key FROM defaults ORDER BY key");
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
qsizetype scanRows(sqlite3* db, bool descending, const QList<QByteArray>& skipped, RowsRead& salvage)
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
    Query statement(db, sql.constData());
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
        salvage.rows[key] = DefaultsSalvage::Row{sqlite3_column_int(statement.get(), 1),
                                      QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(statement.get(), 2))};
    }
    return passed;
}

// Every row that can be read, row by row: from the first key on, and when a page of rows stops
// that, from the last key back. A row whose value cannot be read is named by its key and passed,
// as are the rows in `skipped` (whose values SQLite reads, but not as they were written). Rows
// between two unreadable pages are out of reach of both.
RowsRead salvageRows(sqlite3* db, QList<QByteArray> skipped)
{
    RowsRead salvage;
    // A file whose list of tables cannot be read is not known to be the settings at all.
    Query table(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'defaults'");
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

} // namespace

// `PRAGMA quick_check(20)`: the first twenty problems are enough to know the file is damaged.
std::expected<QStringList, int> DefaultsSalvage::integrityProblems(sqlite3* db)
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

// Read from a scratch copy of the pair, its log moved into the file, so that its pages can be read
// as they are and the file itself is never written.
std::optional<DefaultsSalvage> DefaultsSalvage::read(const QString& file)
{
    QTemporaryDir scratch(QFileInfo(file).absolutePath() + QStringLiteral("/.damaged-check-XXXXXX"));
    const QString readable = scratch.filePath(QStringLiteral("check.sqlite"));
    const QString wal = file + QStringLiteral("-wal");
    if (!scratch.isValid() || !copyPrivately(file, readable)
        || (QFileInfo(wal).size() > 0 && !copyPrivately(wal, readable + QStringLiteral("-wal"))))
        return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<DefaultsSalvage> content;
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
        RowsRead rows = salvageRows(db, skipped);
        content.emplace();
        content->m_rows = std::move(rows.rows);
        content->m_unreadable = std::move(rows.unreadable);
        content->m_readNothing = rows.readNothing;
    }
    sqlite3_close(db);
    if (content) {
        QFile pages(readable);
        if (!pages.open(QIODevice::ReadOnly))
            return std::nullopt;
        content->m_pages = pages.readAll().mid(100);
    }
    return content;
}

// The damaged file's write-ahead log holds the latest settings, so it is kept with it. A damage
// already kept is a copy with the same pages, whether its log was moved into the file since or not.
std::optional<QString> DefaultsSalvage::keepCopy(const QString& path) const
{
    const QString wal = path + QStringLiteral("-wal");
    // An empty log (SQLite makes one when it opens a file left in WAL mode) holds nothing to keep.
    const bool hasWal = QFileInfo(wal).size() > 0;
    QFileInfoList copies = damagedCopies(path);
    for (auto it = copies.crbegin(); it != copies.crend(); ++it) {
        if (const auto kept = read(it->absoluteFilePath()); kept && kept->m_pages == m_pages)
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

// A new file has none of the old one's pages, so no damage of any page (a row's, an overflow page,
// a free page) comes with it.
bool DefaultsSalvage::replaceFile(const QString& path) const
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
        && sqlite3_exec(db, DefaultsDatabase::kCreateTable, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (written) {
        Query insert(db, "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3)");
        written = bool(insert);
        for (auto it = m_rows.cbegin(); written && it != m_rows.cend(); ++it) {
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

} // namespace orlentis
