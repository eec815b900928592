#include "Platform/DefaultsLastGoodCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace orlentis {

namespace {

class CopyQuery {
public:
    CopyQuery(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~CopyQuery() { sqlite3_finalize(m_statement); }
    CopyQuery(const CopyQuery&) = delete;
    CopyQuery& operator=(const CopyQuery&) = delete;
    sqlite3_stmt* get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

bool readsWhole(sqlite3* db)
{
    CopyQuery check(db, "PRAGMA integrity_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW)
        return false;
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return result && qstrcmp(result, "ok") == 0 && sqlite3_step(check.get()) == SQLITE_DONE;
}

std::optional<QMap<QString, DefaultsDatabase::Value>> rowsOf(sqlite3* db)
{
    CopyQuery select(db, "SELECT key, type, value FROM defaults");
    if (!select)
        return std::nullopt;
    QMap<QString, DefaultsDatabase::Value> values;
    int step;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(select.get(), 0) != SQLITE_TEXT)
            return std::nullopt;
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        DefaultsDatabase::Value value;
        value.type = DefaultsDatabase::ValueType(sqlite3_column_int(select.get(), 1));
        const void* blob = sqlite3_column_blob(select.get(), 2);
        value.bytes = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(select.get(), 2));
        values.insert(QString::fromUtf8(key, sqlite3_column_bytes(select.get(), 0)), std::move(value));
    }
    if (step != SQLITE_DONE)
        return std::nullopt;
    return values;
}

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

QString DefaultsLastGoodCopy::pathFor(const QString& file)
{
    return file + QStringLiteral(".last-good");
}

std::expected<void, QString> DefaultsLastGoodCopy::write(sqlite3* db, const QString& file, const ValueCheck& valueSound)
{
    const QString target = pathFor(file);
    const QString writing = target + QStringLiteral(".writing");
    const QByteArray nativeWriting = QFile::encodeName(writing);
    const auto discard = [&](const QString& why) -> std::expected<void, QString> {
        QFile::remove(writing);
        QFile::remove(writing + QStringLiteral("-journal"));
        return std::unexpected(QStringLiteral("No copy of the sound settings file could be kept: ") + why + u'.');
    };
    QFile::remove(writing);
    QFile::remove(writing + QStringLiteral("-journal"));
    // Made 0600 before SQLite opens it: its journal takes the file's mode.
    const int fd = ::open(nativeWriting.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return discard(QStringLiteral("the copy could not be made"));
    ::close(fd);

    sqlite3* copy = nullptr;
    bool written = sqlite3_open_v2(nativeWriting.constData(), &copy, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (written) {
        // One step: the pages of one moment, read through the caller's connection.
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
        written = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        written = backup && sqlite3_backup_finish(backup) == SQLITE_OK && written;
    }
    // The pages carry the file's WAL mode: the copy stands alone, with no log beside it.
    written = written && sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool sound = written && readsWhole(copy);
    if (const auto values = sound ? rowsOf(copy) : std::nullopt) {
        for (auto it = values->cbegin(); sound && it != values->cend(); ++it)
            sound = valueSound(it.key(), it.value());
    } else {
        sound = false;
    }
    written = sqlite3_close(copy) == SQLITE_OK && written;
    if (!written)
        return discard(QStringLiteral("it could not be written"));
    if (!sound)
        return discard(QStringLiteral("the file does not read whole"));
    if (!syncPath(writing, O_RDWR))
        return discard(QStringLiteral("it could not be written to the disk"));
    if (::rename(nativeWriting.constData(), QFile::encodeName(target).constData()) != 0)
        return discard(QStringLiteral("it could not take the place of the last copy"));
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
    return {};
}

std::optional<DefaultsLastGoodCopy> DefaultsLastGoodCopy::read(const QString& file)
{
    const QString path = pathFor(file);
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<DefaultsLastGoodCopy> copy;
    // Immutable: reading it never writes beside it, and it has no journal.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK && readsWhole(db)) {
        if (auto values = rowsOf(db)) {
            copy.emplace();
            copy->m_taken = info.lastModified();
            copy->m_values = std::move(*values);
        }
    }
    sqlite3_close(db);
    return copy;
}

std::optional<DefaultsDatabase::Value> DefaultsLastGoodCopy::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    return found == m_values.cend() ? std::nullopt : std::optional(*found);
}

QStringList DefaultsLastGoodCopy::restoreMissing(sqlite3* db, const DefaultsDatabase::Unreadable& unreadable) const
{
    QStringList restored;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    bool written = true;
    {
        CopyQuery insert(db, "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) ON CONFLICT(key) DO NOTHING");
        written = bool(insert);
        for (auto it = m_values.cbegin(); written && it != m_values.cend(); ++it) {
            const QByteArray key = it.key().toUtf8();
            if (!unreadable.keys.contains(it.key()) && !unreadable.mayHaveLost(key))
                continue;
            sqlite3_reset(insert.get());
            sqlite3_bind_text(insert.get(), 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert.get(), 2, int(it->type));
            sqlite3_bind_blob(insert.get(), 3, it->bytes.constData(), int(it->bytes.size()), SQLITE_TRANSIENT);
            written = sqlite3_step(insert.get()) == SQLITE_DONE;
            if (written && sqlite3_changes(db) > 0)
                restored.append(it.key());
        }
    }
    if (!written || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    return restored;
}

} // namespace orlentis
