#include "Platform/DefaultsSalvage.h"

#include "Platform/DefaultsLogOwner.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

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
    bool damagedRows = false; // rows whose record was written over inside its cell
};

// The keys a scan in key order reaches, and whether it reached the last. A scan, unlike a lookup,
// compares no keys: it reads each key from its row's own page, so a value whose overflow pages are
// lost does not stop it, where a lookup that compares with that row fails. Only a page of rows
// that cannot be read ends it.
struct KeyScan {
    QList<QByteArray> keys;
    QList<bool> text; // of each key: whether it is stored as a key is written
    bool whole = false;
};

// Whether column `column` holds a key as the program writes them: text, in UTF-8, with no control
// character. Bytes written over inside a key make it one no setting has.
bool isKeyColumnText(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return false;
    const QByteArray key(static_cast<const char*>(sqlite3_column_blob(statement, column)), sqlite3_column_bytes(statement, column));
    return DefaultsSalvage::isKeyText(key);
}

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
        scan.text.append(isKeyColumnText(statement.get(), 0));
    }
    scan.whole = step == SQLITE_DONE;
    return scan;
}

// Reads the rows in key order into `salvage`, all but the values of `skipped` (which the scan
// then never touches); returns how many rows it passed before it ended or failed.
qsizetype scanRows(sqlite3* db, bool descending, const QList<QByteArray>& skipped, RowsRead& salvage)
{
    // A skipped row's type is not read either: the record's header may be damaged from it on.
    QByteArray sql = "SELECT key, ";
    if (skipped.isEmpty()) {
        sql += "type, value";
    } else {
        QByteArray skippedKeys = "key IN (?1";
        for (qsizetype index = 1; index < skipped.size(); ++index)
            skippedKeys += ", ?" + QByteArray::number(index + 1);
        skippedKeys += ")";
        sql += "CASE WHEN " + skippedKeys + " THEN NULL ELSE type END, CASE WHEN " + skippedKeys + " THEN NULL ELSE value END";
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
        const QByteArray key(static_cast<const char*>(sqlite3_column_blob(statement.get(), 0)), sqlite3_column_bytes(statement.get(), 0));
        if (skipped.contains(key))
            continue;
        // A record written over inside its cell: its columns read as NULL (never stored) and its
        // key as bytes no key was made of. Carried, it would be a setting no one wrote.
        if (!isKeyColumnText(statement.get(), 0) || sqlite3_column_type(statement.get(), 1) != SQLITE_INTEGER
            || sqlite3_column_type(statement.get(), 2) == SQLITE_NULL) {
            salvage.damagedRows = true;
            continue;
        }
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
        salvage.unreadable.noneRead = true;
        salvage.unreadable.unnamedRows = true;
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
    // A scan that stopped at a row it was told to pass leaves the rows after it unread, though their
    // keys were read: each is looked up by itself, and one that cannot be read is named.
    Query lookup(db, "SELECT type, value FROM defaults WHERE key = ?1");
    for (const KeyScan* scan : {&forward, &backward}) {
        for (qsizetype index = 0; lookup && index < scan->keys.size(); ++index) {
            const QByteArray& key = scan->keys[index];
            if (!scan->text[index]) {
                salvage.damagedRows = true;
                continue;
            }
            if (salvage.rows.contains(key) || skipped.contains(key))
                continue;
            sqlite3_reset(lookup.get());
            sqlite3_bind_text(lookup.get(), 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            const int step = sqlite3_step(lookup.get());
            if (step == SQLITE_ROW && sqlite3_column_type(lookup.get(), 0) == SQLITE_INTEGER
                && sqlite3_column_type(lookup.get(), 1) != SQLITE_NULL) {
                const void* blob = sqlite3_column_blob(lookup.get(), 1);
                salvage.rows[key] = DefaultsSalvage::Row{sqlite3_column_int(lookup.get(), 0),
                                                          QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(lookup.get(), 1))};
            } else if (step == SQLITE_ROW || step == SQLITE_DONE) {
                // Read by a scan, not found or not whole by its own name: its bytes are not the row's.
                salvage.damagedRows = true;
            } else {
                skipped.append(key);
            }
        }
    }
    for (const QByteArray& key : std::as_const(skipped))
        salvage.unreadable.keys.append(QString::fromUtf8(key));
    salvage.unreadable.keys.sort();
    salvage.unreadable.unnamedRows = !forward.whole || salvage.damagedRows;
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
// a later damage should not be refused because earlier ones were kept. A copy that holds what its
// mend left out (no later file holds it) outlives the copies that hold nothing more than their
// mended files, up to the larger count.
constexpr int kKeptDamagedCopies = 3;
constexpr int kKeptCopiesOfLostSettings = 10;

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
    if (!database.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DefaultsSalvage::overflowingKey(database.readAll(), page, cell);
}

// The key of the record whose cell's payload starts at `at` of a page (its size first), where the key
// lies whole in the part of the cell on that page; with `overflowingOnly`, only of a record that
// goes on to overflow pages.
std::optional<QByteArray> cellKey(const QByteArray& page, qsizetype at, qint64 usable, bool overflowingOnly)
{
    const auto payload = readVarint(page, at);
    // No settings value comes near this: such a size is damage, and would overflow the sums below.
    if (!payload || *payload > (quint64(1) << 31))
        return std::nullopt;
    const qint64 maxLocal = (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    qint64 local = qint64(*payload);
    if (local > maxLocal) {
        local = minLocal + (local - minLocal) % (usable - 4);
        if (local > maxLocal)
            local = minLocal;
    } else if (overflowingOnly) {
        return std::nullopt;
    }
    const qsizetype record = at;
    const auto headerSize = readVarint(page, at);
    const auto keyType = readVarint(page, at);
    if (!headerSize || !keyType || *keyType < 13 || *keyType % 2 == 0 || *headerSize > quint64(local)
        || (*keyType - 13) / 2 > quint64(local))
        return std::nullopt;
    const qsizetype keyAt = record + qsizetype(*headerSize);
    const qsizetype keySize = qsizetype((*keyType - 13) / 2);
    if (keyAt + keySize > record + local || keyAt + keySize > std::min<qsizetype>(page.size(), usable))
        return std::nullopt;
    return page.mid(keyAt, keySize);
}

// The pages the file's free list names (its trunk pages and their leaves), read from its bytes.
QSet<qint64> freePagesOf(const QString& file)
{
    QFile database(file);
    if (!database.open(QIODevice::ReadOnly))
        return {};
    return DefaultsSalvage::freePages(database.readAll());
}

} // namespace

std::optional<QByteArray> DefaultsSalvage::overflowingKey(const QByteArray& file, qint64 page, int cell)
{
    if (file.size() < 100)
        return std::nullopt;
    const qint64 pageSize = bigEndian16(file, 16) == 1 ? 65536 : bigEndian16(file, 16);
    const qint64 usable = pageSize - uchar(file[20]);
    if (pageSize < 512 || page < 1 || page > file.size() / pageSize)
        return std::nullopt;
    const QByteArray bytes = file.mid((page - 1) * pageSize, pageSize);
    const qsizetype start = page == 1 ? 100 : 0;
    // Only the key-ordered pages of a table without row ids: leaf 0x0A, interior 0x02.
    const auto kind = uchar(bytes[start]);
    if (kind != 0x0A && kind != 0x02)
        return std::nullopt;
    const qsizetype pointers = start + (kind == 0x0A ? 8 : 12);
    if (cell < 0 || cell >= bigEndian16(bytes, start + 3) || pointers + 2 * cell + 2 > bytes.size())
        return std::nullopt;
    const qsizetype at = bigEndian16(bytes, pointers + 2 * cell) + (kind == 0x02 ? 4 : 0);
    return cellKey(bytes, at, usable, true);
}

QSet<qint64> DefaultsSalvage::freePages(const QByteArray& bytes)
{
    QSet<qint64> pages;
    if (bytes.size() < 100)
        return pages;
    const qint64 pageSize = bigEndian16(bytes, 16) == 1 ? 65536 : bigEndian16(bytes, 16);
    if (pageSize < 512)
        return pages;
    const qint64 pageCount = bytes.size() / pageSize;
    const auto number = [&](qint64 at) {
        return qint64((quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16)
                      | (quint32(uchar(bytes[at + 2])) << 8) | quint32(uchar(bytes[at + 3])));
    };
    // Each trunk at most once, so a free list that runs in a circle ends.
    for (qint64 trunk = number(32); trunk >= 1 && trunk <= pageCount && !pages.contains(trunk);) {
        pages.insert(trunk);
        const qint64 at = (trunk - 1) * pageSize;
        const qint64 leaves = std::min<qint64>(number(at + 4), (pageSize - 8) / 4);
        for (qint64 leaf = 0; leaf < leaves; ++leaf)
            pages.insert(number(at + 8 + 4 * leaf));
        trunk = number(at);
    }
    return pages;
}

QList<DefaultsSalvage::LeafRow> DefaultsSalvage::pageRows(const QByteArray& bytes)
{
    const qint64 counted = bytes.size() < 100 ? 0 : (qint64(bigEndian16(bytes, 28)) << 16) | bigEndian16(bytes, 30);
    return leafRows(bytes, freePages(bytes), counted);
}

namespace {

// Makes the header of the scratch copy at `file` name the pages it has: a file cut short, or one
// whose header counts more pages than it holds, is otherwise read as malformed as a whole, though
// its list of tables and most of its rows are intact. A partial last page is cut off. Returns the
// pages the header counted (0 when it names none).
qint64 fitPageCountToFile(const QString& file)
{
    QFile database(file);
    if (!database.open(QIODevice::ReadWrite))
        return 0;
    const QByteArray header = database.read(100);
    if (header.size() < 100 || !header.startsWith("SQLite format 3"))
        return 0;
    const qint64 pageSize = bigEndian16(header, 16) == 1 ? 65536 : bigEndian16(header, 16);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return 0;
    const qint64 pages = database.size() / pageSize;
    const quint32 counted = (quint32(uchar(header[28])) << 24) | (quint32(uchar(header[29])) << 16)
        | (quint32(uchar(header[30])) << 8) | quint32(uchar(header[31]));
    if (pages < 1 || (counted == pages && database.size() == pages * pageSize))
        return counted;
    database.resize(pages * pageSize);
    const char count[4] = {char(pages >> 24), char(pages >> 16), char(pages >> 8), char(pages)};
    database.seek(28);
    database.write(count, 4);
    // The count is trusted only where the header says it is as new as the last change.
    database.seek(92);
    database.write(header.mid(24, 4));
    return counted;
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return (quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16) | (quint32(uchar(bytes[at + 2])) << 8)
        | quint32(uchar(bytes[at + 3]));
}

// The bytes of a column of serial type `serial`; -1 for a type no column of this table has.
qint64 columnSize(quint64 serial)
{
    static constexpr qint64 kIntegerSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (serial < 10)
        return kIntegerSizes[serial];
    return serial >= 12 ? qint64((serial - 12) / 2) : -1;
}

} // namespace

// The full check, not the quick one: the quick check passes a leaf whose cells were written over
// inside (their keys out of order, a record longer than its cell), which the full one names. The
// settings file is a few dozen pages, so the difference at launch is well under a millisecond.
std::expected<QStringList, int> DefaultsSalvage::integrityProblems(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(sqlite3_extended_errcode(db));
    }
    QStringList problems;
    int step;
    // A page the disk would not give is named among the problems with the error that stopped it.
    static const QRegularExpression kUnreadPage(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
    int stoppedBy = SQLITE_OK;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (const auto unread = kUnreadPage.match(line); unread.hasMatch()) {
            const int code = unread.captured(1).toInt();
            if ((code & 0xff) == SQLITE_IOERR || (code & 0xff) == SQLITE_NOMEM)
                stoppedBy = code;
        }
        if (line != u"ok")
            problems.append(line);
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        return std::unexpected(sqlite3_extended_errcode(db));
    if (stoppedBy != SQLITE_OK && !isDamage(stoppedBy))
        return std::unexpected(stoppedBy);
    // A key written over so that it stays in order passes SQLite's check, and its setting would
    // reset without a word: a key that is not one the program writes is damage too.
    Query keys(db, "SELECT key FROM defaults");
    while (problems.isEmpty() && keys && sqlite3_step(keys.get()) == SQLITE_ROW) {
        if (!isKeyColumnText(keys.get(), 0))
            problems.append(QStringLiteral("A key of the settings table is not text"));
    }
    return problems;
}

bool DefaultsSalvage::isKeyText(const QByteArray& key)
{
    return !key.isEmpty() && QUtf8StringView(key).isValidUtf8()
        && std::none_of(key.cbegin(), key.cend(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

bool DefaultsSalvage::isDamage(int extendedCode)
{
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || extendedCode == SQLITE_IOERR_SHORT_READ;
}

// SQLite applies any log that is whole in itself, also beside a file that is not in WAL mode: a
// log's salts and checksums bind its frames to its own header, and nothing in it names the file it
// belongs to. A file leaves WAL mode only after its log has gone into it, so a log beside a file in
// rollback mode (a backup put back while the log of the file it replaced stayed) is another's; so
// is a log that the record of the log's owner does not give to the file beside it.
bool DefaultsSalvage::hasForeignLog(const QString& file)
{
    if (DefaultsLogOwner::disowns(file))
        return true;
    QFile log(file + QStringLiteral("-wal"));
    QFile database(file);
    if (!log.open(QIODevice::ReadOnly) || !database.open(QIODevice::ReadOnly))
        return false;
    const QByteArray magic = log.read(4);
    const QByteArray header = database.read(100);
    const bool isLog = magic == QByteArray::fromHex("377f0682") || magic == QByteArray::fromHex("377f0683");
    const bool rollbackMode = header.size() == 100 && header.startsWith("SQLite format 3") && header[18] == 1 && header[19] == 1;
    return isLog && rollbackMode;
}

std::optional<DefaultsSalvage> DefaultsSalvage::read(const QString& file)
{
    const bool hasLog = QFileInfo(file + QStringLiteral("-wal")).size() > 0;
    if (hasLog && hasForeignLog(file)) {
        std::optional<DefaultsSalvage> alone = readCopy(file, false);
        if (alone)
            alone->m_unreadable.logLeftOut = true;
        return alone;
    }
    std::optional<DefaultsSalvage> withLog = readCopy(file, hasLog);
    if (!hasLog || !withLog || withLog->m_sound)
        return withLog;
    // A file in WAL mode that reads sound alone and damaged with its log has, most likely, a log of
    // another file in WAL mode beside it: the file is read alone.
    std::optional<DefaultsSalvage> alone = readCopy(file, false);
    if (alone && alone->m_sound) {
        alone->m_unreadable.logLeftOut = true;
        return alone;
    }
    return withLog;
}

// Read from a scratch copy (of the file, and of its log when `withLog`), the log moved into the
// file, so that its pages can be read as they are and the file itself is never written.
std::optional<DefaultsSalvage> DefaultsSalvage::readCopy(const QString& file, bool withLog)
{
    QTemporaryDir scratch(QFileInfo(file).absolutePath() + QStringLiteral("/.damaged-check-XXXXXX"));
    const QString readable = scratch.filePath(QStringLiteral("check.sqlite"));
    const QString wal = file + QStringLiteral("-wal");
    if (!scratch.isValid() || !copyPrivately(file, readable)
        || (withLog && !copyPrivately(wal, readable + QStringLiteral("-wal"))))
        return std::nullopt;
    const qint64 pagesCounted = fitPageCountToFile(readable);
    sqlite3* db = nullptr;
    std::optional<DefaultsSalvage> content;
    std::optional<qint64> root;
    QStringList checkProblems;
    if (sqlite3_open_v2(QFile::encodeName(readable).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        const auto problems = integrityProblems(db);
        const QSet<qint64> free = freePagesOf(readable);
        QList<QByteArray> skipped;
        static const QRegularExpression kCell(QStringLiteral("On tree page (\\d+) cell (\\d+): ([^\\n]*)"));
        static const QRegularExpression kSecondReference(QStringLiteral("^2nd reference to page (\\d+)"));
        for (const QString& problem : problems.value_or(QStringList())) {
            for (auto match = kCell.globalMatch(problem); match.hasNext();) {
                const auto found = match.next();
                // A page of the chain that the free list names too: the free list is wrong, not the
                // chain, and SQLite reads the value whole.
                if (const auto second = kSecondReference.match(found.captured(3));
                    second.hasMatch() && free.contains(second.captured(1).toLongLong()))
                    continue;
                const auto key = overflowingKeyAt(readable, found.captured(1).toLongLong(), found.captured(2).toInt());
                if (key && !skipped.contains(*key))
                    skipped.append(*key);
            }
        }
        RowsRead rows = salvageRows(db, skipped);
        Query schema(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = 'defaults'");
        if (schema && sqlite3_step(schema.get()) == SQLITE_ROW && sqlite3_column_type(schema.get(), 0) == SQLITE_INTEGER)
            root = sqlite3_column_int64(schema.get(), 0);
        checkProblems = problems.value_or(QStringList());
        content.emplace();
        content->m_rows = std::move(rows.rows);
        content->m_unreadable = std::move(rows.unreadable);
        content->m_readNothing = rows.readNothing;
        content->m_sound = problems && problems->isEmpty();
    }
    sqlite3_close(db);
    if (content) {
        QFile pages(readable);
        if (!pages.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = pages.readAll();
        content->m_pages = bytes.mid(100);
        if (!content->m_sound && !content->m_readNothing)
            content->carryLeafRows(leafRows(bytes, freePagesOf(readable), pagesCounted));
        if (content->m_readNothing)
            content->m_unreadable.lostRanges = {DefaultsDatabase::KeyRange{}};
        else if (!content->m_sound)
            content->m_unreadable.lostRanges = content->lostKeyRanges(bytes, root, freePagesOf(readable), checkProblems);
    }
    return content;
}

// Every row on the key-ordered pages of the file, leaves and the pages above them (all but the pages
// its free list names, whose rows were removed), read without SQLite: what SQLite cannot reach when
// a page above the leaves is lost, and the readable beginning of a value whose overflow chain breaks.
QList<DefaultsSalvage::LeafRow> DefaultsSalvage::leafRows(const QByteArray& bytes, const QSet<qint64>& free, qint64 pagesCounted)
{
    QList<LeafRow> rows;
    if (bytes.size() < 100)
        return rows;
    const qint64 pageSize = bigEndian16(bytes, 16) == 1 ? 65536 : bigEndian16(bytes, 16);
    if (pageSize < 512)
        return rows;
    const qint64 usable = pageSize - uchar(bytes[20]);
    const qint64 pageCount = bytes.size() / pageSize;
    const qint64 maxLocal = (usable - 12) * 64 / 255 - 23;
    const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
    for (qint64 page = 2; page <= pageCount; ++page) {
        if (free.contains(page))
            continue;
        const QByteArray data = bytes.mid((page - 1) * pageSize, pageSize);
        // A table keyed by its text holds whole rows on the pages above its leaves too, each cell
        // after the number of its left child's page.
        const bool interior = uchar(data[0]) == 0x02;
        if (uchar(data[0]) != 0x0A && !interior)
            continue;
        const qsizetype header = interior ? 12 : 8;
        const int cells = bigEndian16(data, 3);
        for (int cell = 0; cell < cells && header + 2 * cell + 2 <= usable; ++cell) {
            qsizetype at = bigEndian16(data, header + 2 * cell) + (interior ? 4 : 0);
            if (at < header + (interior ? 4 : 0) || at >= usable)
                continue;
            const auto payload = readVarint(data, at);
            if (!payload || qint64(*payload) > (qint64(1) << 31))
                continue;
            qint64 local = qint64(*payload);
            if (local > maxLocal) {
                local = minLocal + (qint64(*payload) - minLocal) % (usable - 4);
                if (local > maxLocal)
                    local = minLocal;
            }
            if (at + local + (local < qint64(*payload) ? 4 : 0) > usable)
                continue;
            QByteArray record = data.mid(at, local);
            bool whole = local == qint64(*payload);
            if (!whole) {
                // The chain: each page names the next in its first four bytes; a page that names
                // none of the file's pages (where more is still to come) is where it breaks.
                QSet<qint64> seen;
                qint64 next = bigEndian32(data, at + local);
                while (next >= 2 && next <= pageCount && !seen.contains(next) && !free.contains(next)) {
                    seen.insert(next);
                    const QByteArray overflow = bytes.mid((next - 1) * pageSize, pageSize);
                    const qint64 wanted = qint64(*payload) - record.size();
                    const qint64 after = bigEndian32(overflow, 0);
                    const bool last = wanted <= usable - 4;
                    // A next page past the end of a file cut short: this one is the chain's all the
                    // same, and the last there is.
                    const bool cut = !last && after > pageCount && after <= pagesCounted;
                    if ((last && after != 0) || (!last && !cut && (after < 2 || after > pageCount)))
                        break; // this page is not part of a whole chain: its bytes are not the value's
                    record += overflow.mid(4, std::min(wanted, usable - 4));
                    if (last) {
                        whole = true;
                        break;
                    }
                    next = after;
                }
            }
            // The record: its header's size and the serial types of key, type and value.
            qsizetype field = 0;
            const auto headerSize = readVarint(record, field);
            const auto keyType = readVarint(record, field);
            const auto typeType = readVarint(record, field);
            const auto valueType = readVarint(record, field);
            if (!headerSize || !keyType || !typeType || !valueType || *keyType < 13 || *keyType % 2 == 0 || *typeType > 9
                || *valueType < 12 || *valueType % 2 != 0 || qsizetype(*headerSize) != field)
                continue;
            const qint64 keySize = columnSize(*keyType);
            const qint64 typeSize = columnSize(*typeType);
            const qint64 valueSize = columnSize(*valueType);
            const qint64 keyAt = qint64(*headerSize);
            // A key longer than the record is damage, and would overflow the sums below.
            if (keySize > record.size())
                continue;
            const qint64 valueAt = keyAt + keySize + typeSize;
            if (valueAt > record.size())
                continue;
            LeafRow row;
            row.key = record.mid(keyAt, keySize);
            qint64 type = *typeType == 9 ? 1 : 0;
            for (qint64 index = 0; index < typeSize; ++index)
                type = (type << 8) | uchar(record[keyAt + keySize + index]);
            row.type = int(type);
            row.value = record.mid(valueAt, valueSize);
            row.whole = whole && row.value.size() == valueSize && valueSize == qint64(*payload) - valueAt;
            if (isKeyText(row.key))
                rows.append(std::move(row));
        }
    }
    return rows;
}

namespace {

using KeyRange = DefaultsDatabase::KeyRange;

// The table's tree as its pages give it, followed from its root by hand: each page's keys, and the
// ranges of keys whose page or cell cannot be read. A key ends a range only where it was read from
// a cell that stands in order between the keys above it.
class KeyTreeWalk {
public:
    KeyTreeWalk(const QByteArray& bytes, const QSet<qint64>& free)
        : m_bytes(bytes)
        , m_free(free)
    {
        m_pageSize = bigEndian16(bytes, 16) == 1 ? 65536 : bigEndian16(bytes, 16);
        m_usable = m_pageSize - uchar(bytes[20]);
        m_pageCount = m_pageSize >= 512 ? bytes.size() / m_pageSize : 0;
    }

    struct Page {
        KeyRange range;
        QList<std::optional<QByteArray>> keys; // of each cell; none where it cannot be read
    };

    void visit(qint64 page, const KeyRange& range, int depth)
    {
        // A tree of this table is a few levels deep; more is a loop of damaged child numbers.
        constexpr int kDeepest = 24;
        if (m_pageSize < 512 || page < 2 || page > m_pageCount || m_free.contains(page) || m_pages.contains(page) || depth > kDeepest) {
            m_lost.append(range);
            return;
        }
        const QByteArray data = m_bytes.mid((page - 1) * m_pageSize, m_pageSize);
        const bool interior = uchar(data[0]) == 0x02;
        const qsizetype header = interior ? 12 : 8;
        const int cells = bigEndian16(data, 3);
        if ((!interior && uchar(data[0]) != 0x0A) || header + 2 * cells > m_usable) {
            m_lost.append(range);
            return;
        }
        Page& read = m_pages[page];
        read.range = range;
        std::optional<QByteArray> last = range.after;
        for (int cell = 0; cell < cells; ++cell) {
            const qsizetype at = bigEndian16(data, header + 2 * cell);
            std::optional<QByteArray> key;
            if (at >= header + 2 * cells && at < m_usable)
                key = keyOf(data, at + (interior ? 4 : 0));
            // Out of order, it is not the key the cell was written with.
            if (key && ((last && *key <= *last) || (range.before && *key >= *range.before)))
                key.reset();
            if (key)
                last = key;
            read.keys.append(key);
        }
        const QList<std::optional<QByteArray>> keys = read.keys; // m_pages grows below
        for (int cell = 0; cell < cells; ++cell) {
            if (keys[cell])
                m_seen.append(*keys[cell]);
            else
                m_lost.append(cellRange(page, cell));
        }
        if (!interior)
            return;
        for (int cell = 0; cell < cells; ++cell) {
            const qsizetype at = bigEndian16(data, header + 2 * cell);
            // A child whose number cannot be read is in the range of its unreadable cell.
            if (at < header + 2 * cells || at + 4 > m_usable)
                continue;
            KeyRange child = cellRange(page, cell);
            if (keys[cell])
                child.before = keys[cell];
            visit(bigEndian32(data, at), child, depth + 1);
        }
        KeyRange right = range;
        for (const auto& key : keys) {
            if (key)
                right.after = key;
        }
        visit(bigEndian32(data, 8), right, depth + 1);
    }

    // The keys between the readable cells before and after `cell` of a page read.
    KeyRange cellRange(qint64 page, int cell) const
    {
        const Page& read = m_pages[page];
        KeyRange range = read.range;
        for (int before = std::min(cell, int(read.keys.size())) - 1; before >= 0; --before) {
            if (read.keys[before]) {
                range.after = read.keys[before];
                break;
            }
        }
        for (int after = cell + 1; after < read.keys.size(); ++after) {
            if (read.keys[after]) {
                range.before = read.keys[after];
                break;
            }
        }
        return range;
    }

    const QMap<qint64, Page>& pages() const { return m_pages; }
    QList<KeyRange>& lost() { return m_lost; }
    const QList<QByteArray>& seen() const { return m_seen; }

private:
    // The key of the record whose cell's payload starts at `at`, when it is text and lies whole on the page.
    std::optional<QByteArray> keyOf(const QByteArray& data, qsizetype at) const
    {
        auto key = cellKey(data, at, m_usable, false);
        return key && DefaultsSalvage::isKeyText(*key) ? key : std::nullopt;
    }

    const QByteArray& m_bytes;
    const QSet<qint64>& m_free;
    qint64 m_pageSize = 0;
    qint64 m_usable = 0;
    qint64 m_pageCount = 0;
    QMap<qint64, Page> m_pages;
    QList<KeyRange> m_lost;
    QList<QByteArray> m_seen;
};

} // namespace

QList<DefaultsDatabase::KeyRange> DefaultsSalvage::lostKeyRanges(const QByteArray& bytes, std::optional<qint64> root,
                                                                 const QSet<qint64>& free, const QStringList& problems) const
{
    const QList<KeyRange> unknown{KeyRange{}};
    if (!root || bytes.size() < 100)
        return unknown;
    KeyTreeWalk walk(bytes, free);
    walk.visit(*root, KeyRange{}, 0);
    QList<KeyRange>& lost = walk.lost();
    // What the check names on a page of the tree: that cell's range, or the page's.
    static const QRegularExpression kTreePage(QStringLiteral("(?:On tree page|Tree \\d+ page) (\\d+)(?: cell (\\d+))?"));
    for (const QString& problem : problems) {
        for (auto match = kTreePage.globalMatch(problem); match.hasNext();) {
            const auto found = match.next();
            const qint64 page = found.captured(1).toLongLong();
            // A page of a tree the walk did not reach as SQLite did: the walk is not the file's tree.
            if (!walk.pages().contains(page))
                return unknown;
            lost.append(found.captured(2).isEmpty() ? walk.pages().value(page).range
                                                    : walk.cellRange(page, found.captured(2).toInt()));
        }
    }
    QList<QByteArray> seen = walk.seen();
    std::sort(seen.begin(), seen.end());
    const auto inLost = [&](const QByteArray& key) {
        return std::any_of(lost.cbegin(), lost.cend(), [&](const KeyRange& range) { return range.contains(key); });
    };
    // A row read that the walk neither saw nor counts as lost: the walk is not the file's tree.
    for (const auto& [key, row] : m_rows) {
        if (!std::binary_search(seen.cbegin(), seen.cend(), key) && !inLost(key))
            return unknown;
    }
    // A cell the walk read whose row was not carried (its record damaged past its key): its place.
    for (qsizetype index = 0; index < seen.size(); ++index) {
        const QByteArray& key = seen[index];
        if (m_rows.contains(key) || m_unreadable.keys.contains(QString::fromUtf8(key)))
            continue;
        lost.append(KeyRange{index > 0 ? std::optional(seen[index - 1]) : std::nullopt,
                             index + 1 < seen.size() ? std::optional(seen[index + 1]) : std::nullopt});
    }
    return lost;
}

// Rows SQLite could not reach (a page above the leaves lost) are taken from the leaves when one
// leaf alone holds their key and their value is whole. Of a list whose value SQLite could not read,
// the readable beginning is carried: its elements that are whole are kept where it is read.
void DefaultsSalvage::carryLeafRows(const QList<LeafRow>& leaves)
{
    QHash<QByteArray, qsizetype> found;
    for (const LeafRow& row : leaves)
        ++found[row.key];
    QStringList lost = m_unreadable.keys;
    for (const LeafRow& row : leaves) {
        if (found.value(row.key) != 1 || m_rows.contains(row.key))
            continue;
        const QString key = QString::fromUtf8(row.key);
        if (lost.contains(key)) {
            if (!row.whole && row.value.startsWith('[')) {
                m_rows[row.key] = Row{row.type, row.value};
                m_unreadable.keys.removeAll(key);
                m_unreadable.partial.append(key);
            }
        } else if (row.whole && m_unreadable.unnamedRows) {
            m_rows[row.key] = Row{row.type, row.value};
        }
    }
    m_unreadable.partial.sort();
    m_unreadable.noneRead = m_rows.empty();
}

// The damaged file's write-ahead log holds the latest settings, so it is kept with it. A damage
// already kept is a copy with the same pages, whether its log was moved into the file since or not.
std::optional<QString> DefaultsSalvage::keepCopy(const QString& path) const
{
    const QString wal = path + QStringLiteral("-wal");
    // An empty log (SQLite makes one when it opens a file left in WAL mode) holds nothing to keep.
    const bool hasWal = QFileInfo(wal).size() > 0;
    QFileInfoList copies = damagedCopies(path);
    // Whether each copy holds settings its mend could not carry: read, and not read whole.
    QList<bool> holdsLost(copies.size(), false);
    for (qsizetype index = copies.size() - 1; index >= 0; --index) {
        const auto kept = read(copies[index].absoluteFilePath());
        if (kept && kept->m_pages == m_pages)
            return copies[index].absoluteFilePath();
        holdsLost[index] = kept && !kept->m_readNothing && (!kept->m_unreadable.isEmpty() || kept->m_unreadable.logLeftOut);
    }
    const QString stem = path + QStringLiteral(".damaged-") + QDate::currentDate().toString(Qt::ISODate);
    // Numbered past every copy of the day still kept (the newest is never removed below), so the
    // name an earlier alert gave never comes to hold another file when an older copy went.
    int last = 0; // the highest number of the day's copies kept, the first being 1
    for (const QFileInfo& kept : copies) {
        const QString name = kept.absoluteFilePath();
        if (name == stem)
            last = std::max(last, 1);
        else if (name.startsWith(stem + u'-'))
            last = std::max(last, name.mid(stem.size() + 1).toInt());
    }
    QString copy = last == 0 ? stem : stem + u'-' + QString::number(last + 1);
    for (int attempt = last + 2; QFileInfo::exists(copy) || QFileInfo::exists(copy + QStringLiteral("-wal")); ++attempt)
        copy = stem + u'-' + QString::number(attempt);
    if (!copyPrivately(path, copy))
        return std::nullopt;
    if (hasWal && !copyPrivately(wal, copy + QStringLiteral("-wal"))) {
        QFile::remove(copy);
        return std::nullopt;
    }
    keepLogOwnerRecord(path, copy);
    // Room for the new copy: the oldest copies that hold nothing their mend did not carry go first,
    // then, past the larger count, the oldest of the others.
    const auto remove = [&](qsizetype index) {
        QFile::remove(copies[index].absoluteFilePath());
        QFile::remove(copies[index].absoluteFilePath() + QStringLiteral("-wal"));
        QFile::remove(DefaultsLogOwner::recordPath(copies[index].absoluteFilePath()));
    };
    qsizetype plain = std::count(holdsLost.cbegin(), holdsLost.cend(), false);
    qsizetype precious = holdsLost.size() - plain;
    for (qsizetype index = 0; index < copies.size() && plain + precious >= kKeptDamagedCopies && plain > 0; ++index) {
        if (!holdsLost[index]) {
            remove(index);
            --plain;
        }
    }
    for (qsizetype index = 0; index < copies.size() && precious >= kKeptCopiesOfLostSettings; ++index) {
        if (holdsLost[index]) {
            remove(index);
            --precious;
        }
    }
    return copy;
}

// The record of the log's owner goes with a copy of the pair, so that the copy, read later, is
// told to hold another file's log as the file was.
void DefaultsSalvage::keepLogOwnerRecord(const QString& path, const QString& copy)
{
    const QString record = DefaultsLogOwner::recordPath(path);
    QFile::remove(DefaultsLogOwner::recordPath(copy));
    if (QFileInfo::exists(record) && QFileInfo::exists(copy + QStringLiteral("-wal")))
        copyPrivately(record, DefaultsLogOwner::recordPath(copy));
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
