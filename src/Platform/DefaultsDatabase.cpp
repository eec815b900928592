#include "Platform/DefaultsDatabase.h"

#include "Platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlentis {

namespace {

std::mutex g_standardMutex;
std::shared_ptr<DefaultsDatabase> g_standard;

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
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(QStringLiteral("The settings folder could not be created."));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Create the file ourselves so it is 0600 from the start; SQLite gives its WAL files the same mode.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(QStringLiteral("The settings database could not be opened."));
    ::fchmod(fd, 0600);
    ::close(fd);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(nativePath.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return std::unexpected(QStringLiteral("The settings database could not be opened."));
    }
    sqlite3_busy_timeout(db, 5000);
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, "
                        "type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::unexpected(QStringLiteral("The settings database is damaged and could not be read."));
    }
    return std::shared_ptr<DefaultsDatabase>(new DefaultsDatabase(path, db));
}

QString DefaultsDatabase::standardPath()
{
    return userConfigFolder() + QStringLiteral("/Orlentis/defaults.sqlite");
}

std::shared_ptr<DefaultsDatabase> DefaultsDatabase::standard()
{
    std::lock_guard lock(g_standardMutex);
    const QString path = standardPath();
    if (!g_standard || g_standard->path() != path) {
        auto opened = open(path);
        g_standard = opened ? *opened : nullptr;
    }
    return g_standard;
}

void DefaultsDatabase::resetStandard()
{
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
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

QString DefaultsDatabase::lastError() const
{
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_FULL)
        return QStringLiteral("The settings could not be saved because the disk is full.");
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("The settings could not be saved because the database stayed locked.");
    return QStringLiteral("The settings database could not be used (SQLite error %1).").arg(code);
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
