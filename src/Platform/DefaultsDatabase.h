#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

struct sqlite3;

namespace orlentis {

class DefaultsLastGoodCopy;
class DefaultsLogOwner;

// The user-defaults database: typed values under string keys in one SQLite file (WAL), the
// stand-in for the platform's user defaults. Reads and writes of one key are one statement;
// `apply` makes a multi-key change one transaction. Safe to use from any thread.
class DefaultsDatabase {
public:
    enum class ValueType { data = 0, string = 1, boolean = 2, integer = 3, real = 4 };

    struct Value {
        ValueType type = ValueType::data;
        QByteArray bytes; // data as is; string as UTF-8; numbers and booleans as decimal text

        static Value fromData(QByteArray data) { return {ValueType::data, std::move(data)}; }
        static Value fromString(const QString& text) { return {ValueType::string, text.toUtf8()}; }
        static Value fromBool(bool value) { return {ValueType::boolean, value ? "1" : "0"}; }
        static Value fromInteger(qint64 value) { return {ValueType::integer, QByteArray::number(value)}; }
        static Value fromDouble(double value);

        std::optional<bool> toBool() const;
        std::optional<qint64> toInteger() const;
        std::optional<double> toDouble() const;
        std::optional<QString> toString() const;
        bool operator==(const Value&) const = default;
    };

    // One step of a multi-key change: a value to store, or nothing to remove the key.
    struct Change {
        QString key;
        std::optional<Value> value;
    };

    // Why a database could not be opened, in the words a person is told.
    struct OpenFailure {
        enum class Reason { diskFull, damaged, noPermission, unavailable, sizeLimit };
        Reason reason = Reason::unavailable;
        QString path;
        QString sentence; // "The settings database could not be opened because the disk is full."
        bool operator==(const OpenFailure&) const = default;
    };

    // Opens (creating 0600 in a 0700 folder) the database at `path`. The error is a sentence.
    static std::expected<std::shared_ptr<DefaultsDatabase>, QString> open(const QString& path);
    // The same, telling why it failed. A file that fails its integrity check is copied beside
    // itself (see damagedCopy()) before anything is written to it, and every row that can still be
    // read is carried into a new file that takes its place (see unreadable()); of a file in which
    // not even the settings table can be found (not a database) the copy is kept and new settings
    // start in its place.
    static std::expected<std::shared_ptr<DefaultsDatabase>, OpenFailure> openChecked(const QString& path);

    // The user's database: $XDG_CONFIG_HOME/Orlentis/defaults.sqlite, opened on first use.
    // Tests point XDG_CONFIG_HOME elsewhere; resetStandard() drops the cached instance.
    // Nothing when it could not be opened: standardFailure() says why, and later calls for the same
    // path do not try again, so no part of the program writes to a file the rest cannot use.
    static std::shared_ptr<DefaultsDatabase> standard();
    static std::optional<OpenFailure> standardFailure();
    static void resetStandard();
    static QString standardPath();

    // The keys between two keys of a damaged file, each end left out (a missing end: none on that
    // side): where the rows of a page or a cell that could not be read stood.
    struct KeyRange {
        std::optional<QByteArray> after;
        std::optional<QByteArray> before;
        bool contains(const QByteArray& key) const { return (!after || key > *after) && (!before || key < *before); }
        bool whole() const { return !after && !before; }
        bool operator==(const KeyRange&) const = default;
    };

    // What could not be carried out of a damaged file into the new one.
    struct Unreadable {
        QStringList keys;         // rows whose key could be read but not their value, sorted
        bool unnamedRows = false; // rows on a page that could not be read, keys and all
        bool noneRead = false;    // not one row could be read (or the file was empty): the new file starts empty
        bool logLeftOut = false;  // the write-ahead log beside the file belonged to another file
        QStringList partial;      // lists of which only the readable beginning was carried, sorted
        // Where rows may have been lost with a page or cell that could not be read, from the keys of
        // the pages above it and beside it; one range of every key where that is not known (the
        // page above the leaves lost). Empty where the file's pages lost no row.
        QList<KeyRange> lostRanges;
        bool rangesKnown() const
        {
            return std::none_of(lostRanges.cbegin(), lostRanges.cend(), [](const KeyRange& range) { return range.whole(); });
        }
        bool mayHaveLost(const QByteArray& key) const
        {
            return std::any_of(lostRanges.cbegin(), lostRanges.cend(), [&](const KeyRange& range) { return range.contains(key); });
        }
        bool isEmpty() const { return keys.isEmpty() && !unnamedRows && partial.isEmpty(); }
        bool operator==(const Unreadable&) const = default;
    };

    // What came from the last good copy (DefaultsLastGoodCopy) into a file mended at opening.
    struct RestoredFromCopy {
        QDateTime taken;  // when the copy was taken
        QStringList keys; // rows the damaged file could not give, sorted
        // Where the damage left unknown which rows the file held, every row of the copy it lacked
        // came back: rows removed since the copy among them.
        bool removedMayBeBack = false;
        bool operator==(const RestoredFromCopy&) const = default;
    };

    // The one table of the file; a mended file is made with it too.
    static constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, "
                                                "type INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID;";

    ~DefaultsDatabase();
    DefaultsDatabase(const DefaultsDatabase&) = delete;
    DefaultsDatabase& operator=(const DefaultsDatabase&) = delete;

    const QString& path() const { return m_path; }
    // Why this database takes no writes, when its file could be read but not written (its mode, a
    // full disk, the file size limit): it was opened for reading only, shows what the file holds,
    // and every write fails with the sentence of that reason. The sentence says why the file
    // cannot be written ("Orlentis is allowed to read the settings file but not to write it.").
    const std::optional<OpenFailure>& readOnly() const { return m_readOnly; }
    // Where the copy of this file was kept when it failed its integrity check at opening.
    const std::optional<QString>& damagedCopy() const { return m_damagedCopy; }
    // What of that damaged file could not be read, and so is missing from this one.
    const Unreadable& unreadable() const { return m_unreadable; }
    // Keeps a copy of the file as it is now, for a value found damaged inside it that SQLite reads
    // without complaint, before anything mends it; the copy kept at opening when there is one.
    // Returns the copy's path; the error is a sentence.
    std::expected<QString, QString> keepDamagedCopy();
    // Rows of a damaged (or emptied) file that came from its last good copy at opening; nothing
    // when there was no damage or no copy. They are no longer among unreadable().
    const std::optional<RestoredFromCopy>& restoredFromCopy() const { return m_restoredFromCopy; }
    // Replaces the last good copy of this file with one of it as it is now, all values checked by
    // `valueSound`. Only for a file found sound at opening; the error is a sentence.
    std::expected<void, QString> keepLastGoodCopy(const std::function<bool(const QString& key, const Value& value)>& valueSound);
    // The last good copy beside the file, as it was when first asked for in this run; null when
    // there is none that reads sound.
    std::shared_ptr<const DefaultsLastGoodCopy> lastGoodCopy() const;

    // Caps the file at `pages` database pages (never below its present size): a write that needs
    // more fails as on a full disk. For tests that need a full disk without filling one.
    void limitPageCount(qint64 pages);
    qint64 pageCount() const;

    // How long a statement waits for another connection's lock before failing (5 s at open).
    void setBusyTimeout(std::chrono::milliseconds timeout);

    std::expected<std::optional<Value>, QString> read(const QString& key) const;
    std::optional<Value> value(const QString& key) const; // nothing on absence or a read failure
    std::expected<void, QString> setValue(const QString& key, const Value& value);
    std::expected<void, QString> remove(const QString& key);
    std::expected<void, QString> apply(const QList<Change>& changes);
    // Keys that start with `prefix` (all keys for an empty prefix), sorted.
    std::expected<QStringList, QString> keys(const QString& prefix = {}) const;

    // Moves every setting out of the write-ahead log into the database file and leaves WAL mode,
    // which removes the -wal and -shm files: after a quit the file alone holds the settings, so a
    // copy or backup of it is whole. The connection stays usable; later writes go straight to the
    // file. With another connection open the log stays (checkpointed) and this fails.
    std::expected<void, QString> settleIntoFile();

    // Conveniences for plain flags and dates.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

private:
    explicit DefaultsDatabase(QString path, sqlite3* db);
    // The file opened for reading only, `notWritable` being why it could not be opened for writing.
    // `folderNotWritable`: the file's folder takes no writes, whatever the file's own mode.
    static std::expected<std::shared_ptr<DefaultsDatabase>, OpenFailure>
    openForReading(const QString& path, const OpenFailure& notWritable, int systemError, bool folderNotWritable = false);
    static QString savingSentence(OpenFailure::Reason reason, int systemError = 0);
    std::expected<void, QString> applyLocked(const QList<Change>& changes);
    QString lastError() const;
    // Takes the file's log as this connection's own: recorded beside the file, emptied only by this
    // connection, so that a log put beside it later can be told from it.
    void ownLog();
    void afterCommit();

    QString m_path;
    sqlite3* m_db = nullptr;
    std::optional<QString> m_damagedCopy;
    std::optional<OpenFailure> m_readOnly;
    QString m_refusedSave; // what every write says while m_readOnly holds
    Unreadable m_unreadable;
    std::optional<RestoredFromCopy> m_restoredFromCopy;
    mutable std::optional<std::shared_ptr<const DefaultsLastGoodCopy>> m_lastGoodCopy; // read once
    std::unique_ptr<DefaultsLogOwner> m_logOwner;
    int m_logFrames = 0; // in the log after the last commit
    mutable std::mutex m_mutex;
};

} // namespace orlentis
