#include "Platform/DefaultsLogOwner.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace orlentis {

namespace {

constexpr QByteArrayView kRecordHeading = "Orlentis settings log owner 1";
constexpr qsizetype kIdentitySize = 16;
// A log's header: its magic, and its two salts at 16..23, which every frame of it repeats.
constexpr qsizetype kLogHeaderSize = 32;

// The identity the file holds on its own pages, as `db` reads it: nothing when it cannot be read,
// empty when the file has none (made by an earlier version, or mended since).
std::optional<QByteArray> identityIn(sqlite3* db)
{
    sqlite3_stmt* table = nullptr;
    std::optional<QByteArray> identity;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'file_identity'", -1, &table,
                           nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(table);
        return identity;
    }
    const int found = sqlite3_step(table);
    sqlite3_finalize(table);
    if (found == SQLITE_DONE)
        identity = QByteArray();
    if (found != SQLITE_ROW)
        return identity;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id FROM file_identity LIMIT 1", -1, &row, nullptr) == SQLITE_OK) {
        const int step = sqlite3_step(row);
        if (step == SQLITE_ROW)
            identity = QByteArray(static_cast<const char*>(sqlite3_column_blob(row, 0)), sqlite3_column_bytes(row, 0));
        else if (step == SQLITE_DONE)
            identity = QByteArray();
    }
    sqlite3_finalize(row);
    return identity;
}

// The identity in the file itself: opened immutable, SQLite reads neither its log nor its index.
std::optional<QByteArray> identityOfFileAlone(const QString& file)
{
    const QByteArray address = "file:" + QUrl::fromLocalFile(file).toEncoded().mid(7) + "?immutable=1";
    sqlite3* db = nullptr;
    std::optional<QByteArray> identity;
    if (sqlite3_open_v2(address.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
        identity = identityIn(db);
    sqlite3_close(db);
    return identity;
}

bool checkpointEmptiesLog(sqlite3* db)
{
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

DefaultsLogOwner::DefaultsLogOwner(QString file)
    : m_file(std::move(file))
{
}

QString DefaultsLogOwner::recordPath(const QString& file)
{
    return file + QStringLiteral("-log-owner");
}

// The salts of the log beside `file`, when it holds a frame; empty otherwise.
QByteArray DefaultsLogOwner::logSalts(const QString& file)
{
    QFile log(file + QStringLiteral("-wal"));
    if (!log.open(QIODevice::ReadOnly) || log.size() <= kLogHeaderSize)
        return {};
    const QByteArray header = log.read(kLogHeaderSize);
    const QByteArray magic = header.left(4);
    if (header.size() != kLogHeaderSize
        || (magic != QByteArray::fromHex("377f0682") && magic != QByteArray::fromHex("377f0683")))
        return {};
    return header.mid(16, 8);
}

std::optional<DefaultsLogOwner::Record> DefaultsLogOwner::readRecord(const QString& file)
{
    QFile stored(recordPath(file));
    if (!stored.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = stored.read(4096).split('\n');
    if (lines.isEmpty() || lines.first() != kRecordHeading)
        return std::nullopt;
    Record record;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray& line = lines[index];
        if (line.isEmpty())
            continue;
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : QByteArray::fromHex(line.mid(space + 1));
        if (name == "identity" && (space < 0 || value.size() == kIdentitySize))
            record.identities.append(value);
        else if (name == "salts" && value.size() == 8)
            record.salts = value;
        else
            return std::nullopt; // not a record this version wrote: no evidence of anything
    }
    if (record.identities.isEmpty())
        return std::nullopt;
    return record;
}

bool DefaultsLogOwner::disowns(const QString& file)
{
    const QByteArray salts = logSalts(file);
    if (salts.isEmpty())
        return false;
    const std::optional<Record> record = readRecord(file);
    if (!record)
        return false;
    const std::optional<QByteArray> identity = identityOfFileAlone(file);
    if (!identity)
        return false;
    if (!record->identities.contains(*identity))
        return true;
    // Salts not yet recorded: the app ended between a new log's first commit and its record.
    return !record->salts.isEmpty() && record->salts != salts;
}

bool DefaultsLogOwner::write(const Record& record)
{
    QByteArray text = kRecordHeading.toByteArray() + '\n';
    for (const QByteArray& identity : record.identities)
        text += identity.isEmpty() ? QByteArray("identity\n") : "identity " + identity.toHex() + '\n';
    if (!record.salts.isEmpty())
        text += "salts " + record.salts.toHex() + '\n';
    QSaveFile saved(recordPath(m_file));
    const bool written = saved.open(QIODevice::WriteOnly) && saved.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && saved.write(text) == text.size() && saved.commit();
    if (!written) {
        // A record that is not true could leave out the file's own log after a crash: none is
        // better than a wrong one.
        QFile::remove(recordPath(m_file));
        m_record.reset();
        return false;
    }
    // The rename that put the record in place is in the folder: synced, a power loss cannot leave
    // the older record, which would refuse the log this run goes on to write.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    m_record = record;
    return true;
}

bool DefaultsLogOwner::renew(sqlite3* db)
{
    const auto forget = [&] {
        QFile::remove(recordPath(m_file));
        m_record.reset();
        return false;
    };
    if (!checkpointEmptiesLog(db))
        return forget();
    const std::optional<QByteArray> current = identityIn(db);
    if (!current)
        return forget();
    QByteArray next(kIdentitySize, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(next.data()),
                                         reinterpret_cast<quint32*>(next.data() + next.size()));
    // Both are named until the new identity is in the file: a crash while it moves there leaves
    // either on its pages.
    if (!write({{*current, next}, {}}))
        return false;
    sqlite3_stmt* insert = nullptr;
    bool stored = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    stored = stored
        && sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS file_identity (id BLOB NOT NULL); DELETE FROM file_identity;", nullptr,
                        nullptr, nullptr)
            == SQLITE_OK
        && sqlite3_prepare_v2(db, "INSERT INTO file_identity (id) VALUES (?1)", -1, &insert, nullptr) == SQLITE_OK
        && sqlite3_bind_blob(insert, 1, next.constData(), int(next.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    stored = stored && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!stored) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false; // the record names the identity the file still has
    }
    if (!checkpointEmptiesLog(db))
        return false; // both stay named
    return write({{next}, {}});
}

void DefaultsLogOwner::noteCommit(sqlite3* db)
{
    if (!m_record)
        return;
    const QByteArray salts = logSalts(m_file);
    if (salts.isEmpty() || salts == m_record->salts)
        return;
    Record record{m_record->identities, salts};
    if (!m_record->salts.isEmpty()) {
        // A log this connection did not begin: another connection emptied the last one, and may
        // have renewed the file's identity on the way.
        const std::optional<QByteArray> current = identityIn(db);
        if (!current) {
            QFile::remove(recordPath(m_file));
            m_record.reset();
            return;
        }
        if (!record.identities.contains(*current))
            record.identities.append(*current);
    }
    write(record);
}

void DefaultsLogOwner::noteLogEmptied()
{
    if (m_record && !m_record->salts.isEmpty())
        write({m_record->identities, {}});
}

} // namespace orlentis
