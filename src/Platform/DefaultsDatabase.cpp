#include "Platform/DefaultsDatabase.h"

#include "Platform/DefaultsLastGoodCopy.h"
#include "Platform/DefaultsLogOwner.h"
#include "Platform/DefaultsSalvage.h"
#include "Platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orlentis {

namespace {

std::mutex g_standardMutex;
std::shared_ptr<DefaultsDatabase> g_standard;
std::optional<DefaultsDatabase::OpenFailure> g_standardFailure;

using Reason = DefaultsDatabase::OpenFailure::Reason;

// Whether a write that failed was stopped by the file size limit of the process (ulimit -f), not
// by the disk: SQLite keeps the system's error of a failed write only sometimes, so a failure
// under a finite limit with room left on the disk is the limit's.
bool sizeLimitStopsWrites(const QString& folder)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return true;
    constexpr unsigned long long kRoom = 1024 * 1024;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= kRoom;
}

// What a failed call on the file means for a person: the system's own error first, SQLite's after.
std::optional<Reason> reasonOf(int systemError, int sqliteCode, const QString& folder)
{
    const int primary = sqliteCode & 0xff;
    if (systemError == EFBIG)
        return Reason::sizeLimit;
    if (systemError == ENOSPC || systemError == EDQUOT || primary == SQLITE_FULL)
        return sizeLimitStopsWrites(folder) ? Reason::sizeLimit : Reason::diskFull;
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS || primary == SQLITE_READONLY
        || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return Reason::noPermission;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        return Reason::damaged;
    return std::nullopt;
}

// By opening it: access() asks with the real user's rights, root's whatever its effective ones are.
bool canRead(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool canWrite(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

DefaultsDatabase::OpenFailure openFailure(const QString& path, std::optional<Reason> reason)
{
    DefaultsDatabase::OpenFailure failure{reason.value_or(Reason::unavailable), path, {}};
    switch (failure.reason) {
    case Reason::diskFull:
        failure.sentence = QStringLiteral("The settings could not be opened because the disk is full.");
        break;
    case Reason::sizeLimit:
        failure.sentence = QStringLiteral("The settings could not be opened because the settings file cannot grow past "
                                          "the file size limit set for Orlentis (ulimit -f).");
        break;
    case Reason::damaged:
        failure.sentence = QStringLiteral("The settings could not be opened because the settings file is damaged.");
        break;
    case Reason::noPermission:
        // A file that can be read is not said to be unreadable.
        failure.sentence = canRead(path)
            ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to write the settings file.")
            : QStringLiteral(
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
    return openFailure(path, reasonOf(sqlite3_system_errno(db), sqlite3_extended_errcode(db), folderOf(path)));
}

// Why a file that is read takes no writes, in a person's words: the clause, and the sentence.
QString notWritableClause(Reason reason, int systemError)
{
    switch (reason) {
    case Reason::sizeLimit:
        return QStringLiteral("it cannot grow past the file size limit set for Orlentis (ulimit -f)");
    case Reason::diskFull:
        return QStringLiteral("the disk is full");
    default:
        return systemError == EROFS ? QStringLiteral("it is on a read-only file system")
                                    : QStringLiteral("Orlentis is not allowed to write it");
    }
}

QString notWritableSentence(Reason reason, int systemError)
{
    if (reason == Reason::noPermission && systemError != EROFS)
        return QStringLiteral("Orlentis is allowed to read the settings file but not to write it.");
    return QStringLiteral("The settings file cannot be written: ") + notWritableClause(reason, systemError) + u'.';
}

// Writes need the folder too (the log and its index go beside the file): a folder without the write
// right is said as such, with whether the file itself could be written.
QString folderNotWritableSentence(const QString& path)
{
    return canWrite(path)
        ? QStringLiteral("Orlentis is allowed to read the settings file but not to write in the settings folder, which "
                         "it needs beside the file.")
        : QStringLiteral("Orlentis is allowed to read the settings file but not to write it or in its folder.");
}

// Whether the file size limit of the process leaves no room for the settings file to be used for
// writing: its write-ahead log and the log's index (32 KiB) grow beside it, and a file already
// past the limit cannot take a change at its end.
bool sizeLimitTooSmallFor(qint64 fileSize)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    constexpr qint64 kRoom = 1024 * 1024;
    return qint64(limit.rlim_cur) < fileSize + kRoom;
}

// Why the file could not be used, where SQLite's error is the disk's or the memory's, not the file's.
QString unusableSentence(int extendedCode)
{
    if ((extendedCode & 0xff) == SQLITE_NOMEM)
        return QStringLiteral("The settings could not be opened because there was not enough memory.");
    if (extendedCode == SQLITE_IOERR_READ || extendedCode == SQLITE_IOERR_SHORT_READ)
        return QStringLiteral("The settings could not be opened because the settings file could not be read from the disk.");
    if ((extendedCode & 0xff) == SQLITE_IOERR)
        return QStringLiteral("The settings could not be opened because the settings file could not be written to the disk.");
    return QStringLiteral("The settings database could not be opened.");
}

// Removes the log (and its index) beside `path` that is not the file's own, once the copy at `copy`
// holds it too; false when it could not be removed, or kept with the copy first.
bool leaveOutLog(const QString& path, const QString& copy)
{
    const QString log = path + QStringLiteral("-wal");
    const QString kept = copy + QStringLiteral("-wal");
    if (QFileInfo(log).size() > 0 && QFileInfo(kept).size() != QFileInfo(log).size()) {
        QFile::remove(kept);
        if (!QFile::copy(log, kept) || !QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    for (const QString& side : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + side) && !QFile::remove(path + side))
            return false;
    }
    return true;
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
DefaultsDatabase::openForReading(const QString& path, const OpenFailure& notWritable, int systemError, bool folderNotWritable)
{
    const QString why = folderNotWritable ? folderNotWritableSentence(path) : notWritableSentence(notWritable.reason, systemError);
    const QString whyNot = folderNotWritable ? QStringLiteral("Orlentis is not allowed to write in the settings folder")
        : notWritable.reason == Reason::noPermission && systemError != EROFS
        ? QStringLiteral("Orlentis is not allowed to write the settings file")
        : notWritableClause(notWritable.reason, systemError).replace(QStringLiteral("it "), QStringLiteral("the settings file "));
    const QByteArray nativePath = QFile::encodeName(path);
    if (!canRead(path))
        return std::unexpected(notWritable);
    // A log left by a run that ended is read with the file; where its index cannot be made (no
    // write right, the size limit), a file without a log is read as it stands. Another file's log
    // is never read: the file is read alone.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    const bool foreignLog = wal.size() > 0 && DefaultsSalvage::hasForeignLog(path);
    const QByteArray alone = "file:" + QUrl::fromLocalFile(path).toEncoded().mid(7) + "?immutable=1";
    const QList<QByteArray> addresses{
        foreignLog ? QByteArray() : nativePath,
        wal.exists() && wal.size() > 0 && !foreignLog ? QByteArray() : alone,
    };
    for (const QByteArray& address : addresses) {
        if (address.isEmpty())
            continue;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(address.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI,
                            nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            continue;
        }
        sqlite3_busy_timeout(db, 5000);
        const auto problems = DefaultsSalvage::integrityProblems(db);
        Statement table(db, "SELECT count(*) FROM defaults");
        if (!problems || !problems->isEmpty() || !table || sqlite3_step(table.get()) != SQLITE_ROW) {
            // Damaged, or not the settings: nothing of it is shown, as when it could be written.
            const bool damaged = problems && !problems->isEmpty();
            sqlite3_close(db);
            if (damaged) {
                // Mending writes a copy and a new file: neither can be, and the file stays as it is.
                auto failure = openFailure(path, Reason::damaged);
                failure.sentence = QStringLiteral("The settings could not be opened because the settings file is "
                                                  "damaged, and it cannot be mended because %1.")
                                       .arg(whyNot);
                return std::unexpected(failure);
            }
            continue;
        }
        auto database = std::shared_ptr<DefaultsDatabase>(new DefaultsDatabase(path, db));
        OpenFailure readOnly = notWritable;
        readOnly.sentence = why;
        database->m_readOnly = readOnly;
        database->m_refusedSave = folderNotWritable
            ? QStringLiteral("The settings could not be saved because Orlentis is not allowed to write in the settings "
                             "folder.")
            : savingSentence(notWritable.reason, systemError);
        database->m_unreadable.logLeftOut = foreignLog;
        return database;
    }
    return std::unexpected(notWritable);
}

std::expected<std::shared_ptr<DefaultsDatabase>, DefaultsDatabase::OpenFailure>
DefaultsDatabase::openChecked(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) {
        auto failure = openFailure(path, reasonOf(errno, SQLITE_OK, QFileInfo(folder).absolutePath()));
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
            const bool folderOpens = (folderStatus.st_mode & S_IRUSR) && (folderStatus.st_mode & S_IXUSR);
            const bool fileThere = QFileInfo::exists(path);
            const bool fileWritable = canWrite(path);
            failure.sentence = !folderOpens
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to open the settings "
                                 "folder.")
                : !fileThere
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to write in the "
                                 "settings folder, so no settings file can be made there.")
                : fileWritable
                ? QStringLiteral("The settings could not be opened because Orlentis is not allowed to write in the "
                                 "settings folder, which it needs beside the settings file; the file itself is "
                                 "writable.")
                : QStringLiteral("The settings could not be opened because Orlentis is not allowed to write the "
                                 "settings file or in its folder.");
            // A file that can be read is shown as it is stored, as one whose own mode refuses writes.
            if (folderOpens && fileThere) {
                auto read = openForReading(path, failure, EACCES, true);
                if (read || read.error().reason != Reason::noPermission)
                    return read;
            }
            return std::unexpected(failure);
        }
        ::chmod(nativeFolder.constData(), 0700);
    }
    // A settings file cut to nothing is new settings too, but not silently.
    const bool wasEmpty = QFileInfo(path).isFile() && QFileInfo(path).size() == 0;
    // Create the file ourselves so it is 0600 from the start; SQLite gives its WAL files the same mode.
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        const auto reason = reasonOf(error, SQLITE_OK, folder);
        if (reason == Reason::noPermission && error == EROFS && !QFileInfo::exists(path)) {
            auto failure = openFailure(path, reason);
            failure.sentence = QStringLiteral("The settings could not be opened because the settings folder is on a "
                                              "read-only file system, so no settings file can be made there.");
            return std::unexpected(failure);
        }
        if (reason == Reason::noPermission)
            return openForReading(path, openFailure(path, reason), error);
        return std::unexpected(openFailure(path, reason));
    }
    ::fchmod(fd, 0600);
    struct stat fileStatus {};
    const qint64 fileSize = ::fstat(fd, &fileStatus) == 0 ? qint64(fileStatus.st_size) : 0;
    ::close(fd);
    // Before SQLite writes anything (its journal mode is in the header): a file the size limit
    // leaves no room for is read as it is.
    if (fileSize > 0 && sizeLimitTooSmallFor(fileSize))
        return openForReading(path, openFailure(path, Reason::sizeLimit), EFBIG);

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
    bool mendedFile = false;
    // Looked at before the check reads the file, which would apply the log.
    const bool foreignLog = DefaultsSalvage::hasForeignLog(path);
    const auto problems = DefaultsSalvage::integrityProblems(db);
    // A check that the disk stopped says nothing of the file's damage, but the file cannot be read:
    // nothing is copied, mended or written on that disk.
    if (!problems && (problems.error() & 0xff) == SQLITE_IOERR && !DefaultsSalvage::isDamage(problems.error())) {
        sqlite3_close(db);
        auto failure = openFailure(path, Reason::unavailable);
        failure.sentence = unusableSentence(problems.error());
        return std::unexpected(failure);
    }
    // A check that could not run otherwise says nothing of the file: it is used as it is.
    if (foreignLog || (problems ? !problems->isEmpty() : DefaultsSalvage::isDamage(problems.error()))) {
        // The damaged pair stays as it lies until its copy is kept: closing must not move the log
        // into the file.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        auto failure = sqliteFailure(path, db);
        if (failure.reason == Reason::unavailable)
            failure = openFailure(path, Reason::damaged);
        // Even a file of which nothing can be read (not a database at all) is kept as its copy,
        // and new settings that save start in its place.
        const std::optional<DefaultsSalvage> content = DefaultsSalvage::read(path);
        damagedCopy = content ? content->keepCopy(path) : std::nullopt;
        if (!damagedCopy) {
            // Without a copy the damaged file is not written to: nothing else could bring it back.
            sqlite3_close(db);
            auto notCopied = openFailure(path, Reason::damaged);
            if (content) {
                const QString why = sizeLimitStopsWrites(folder)
                    ? QStringLiteral("the copy cannot grow past the file size limit set for Orlentis (ulimit -f)")
                    : QStringLiteral("the copy could not be written");
                notCopied.sentence = QStringLiteral("The settings could not be opened because the settings file is "
                                                    "damaged, and it is not mended since no copy of it could be kept: %1.")
                                         .arg(why);
            }
            return std::unexpected(notCopied);
        }
        unreadable = content->unreadable();
        // With its copy kept, what could be read goes on in a new file, so that every later save
        // lands on sound pages and the next launch finds the file sound.
        sqlite3_close(db);
        db = nullptr;
        const bool mended = content->replaceFile(path);
        mendedFile = mended;
        // Not mended, the file is used as it lies: another file's log beside it would be read
        // into it. The copy holds that log, so it goes, as the mend would have removed it.
        if (!mended && unreadable.logLeftOut && !leaveOutLog(path, *damagedCopy))
            return std::unexpected(failure);
        if (const auto reopened = openFile())
            return std::unexpected(*reopened);
        // The file read without the other file's log is checked again: that log may have been
        // what stopped the check.
        if (!mended && (unreadable.logLeftOut ? !DefaultsSalvage::integrityProblems(db) : !problems)) {
            // Not even a new file could be written (a full disk): the old one cannot take writes.
            sqlite3_close(db);
            return std::unexpected(failure);
        }
    }
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int error = sqlite3_system_errno(db);
        const int primary = sqlite3_extended_errcode(db) & 0xff;
        auto failure = sqliteFailure(path, db);
        if (failure.reason == Reason::unavailable && sizeLimitStopsWrites(folder))
            failure = openFailure(path, Reason::sizeLimit);
        // Another program holding the file locked past the wait is no damage of the file.
        // Nor is an error of the disk or a lack of memory: the file itself may well be sound.
        if (failure.reason == Reason::unavailable && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED))
            failure.sentence = QStringLiteral("The settings could not be opened because another program kept the settings "
                                              "file locked.");
        else if (failure.reason == Reason::unavailable)
            failure.sentence = unusableSentence(sqlite3_extended_errcode(db));
        sqlite3_close(db);
        // A sound file that cannot take writes still shows what it holds.
        if (!damagedCopy && (failure.reason == Reason::noPermission || failure.reason == Reason::diskFull
                             || failure.reason == Reason::sizeLimit))
            return openForReading(path, failure, error);
        return std::unexpected(failure);
    }
    // What the damaged or emptied file cannot give comes from the last sound launch's copy: only
    // what changed since then is lost. Beside another file's log the file gives all it holds, and a
    // copy newer than it (a backup put back) is not mixed into it. A row of the copy that the
    // damage cannot have cost was removed since, and stays removed.
    std::optional<RestoredFromCopy> restored;
    if (wasEmpty)
        unreadable.lostRanges = {KeyRange{}};
    if ((mendedFile && !unreadable.logLeftOut) || wasEmpty) {
        if (const auto copy = DefaultsLastGoodCopy::read(path)) {
            if (QStringList keys = copy->restoreMissing(db, unreadable); !keys.isEmpty()) {
                restored = RestoredFromCopy{copy->taken(), keys, !unreadable.rangesKnown()};
                unreadable.keys.removeIf([&](const QString& key) { return keys.contains(key); });
                // Rows of pages read nameless that the copy held are back; the rest changed since.
                unreadable.unnamedRows = false;
            }
        }
    }
    auto database = std::shared_ptr<DefaultsDatabase>(new DefaultsDatabase(path, db));
    database->ownLog();
    database->m_damagedCopy = damagedCopy;
    database->m_unreadable = unreadable;
    database->m_restoredFromCopy = restored;
    if (restored)
        database->m_unreadable.noneRead = false;
    else if (wasEmpty)
        database->m_unreadable.noneRead = true;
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

void DefaultsDatabase::ownLog()
{
    m_logOwner = std::make_unique<DefaultsLogOwner>(m_path);
    // In place of SQLite's own checkpoints after a commit: the log is emptied only where the owner
    // record follows.
    sqlite3_wal_hook(
        m_db,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<DefaultsDatabase*>(self)->m_logFrames = frames;
            return SQLITE_OK;
        },
        this);
    m_logOwner->renew(m_db);
}

void DefaultsDatabase::afterCommit()
{
    // SQLite's own threshold for moving the log into the file.
    constexpr int kLogFramesBeforeCheckpoint = 1000;
    if (!m_logOwner)
        return;
    if (m_logFrames >= kLogFramesBeforeCheckpoint)
        m_logOwner->renew(m_db);
    else
        m_logOwner->noteCommit(m_db);
}

std::expected<QString, QString> DefaultsDatabase::keepDamagedCopy()
{
    std::lock_guard lock(m_mutex);
    if (m_damagedCopy)
        return *m_damagedCopy;
    const std::optional<DefaultsSalvage> content = DefaultsSalvage::read(m_path);
    const std::optional<QString> copy = content ? content->keepCopy(m_path) : std::nullopt;
    if (!copy)
        return std::unexpected(QStringLiteral("No copy of the settings file could be kept beside it."));
    return *copy;
}

std::expected<void, QString>
DefaultsDatabase::keepLastGoodCopy(const std::function<bool(const QString& key, const Value& value)>& valueSound)
{
    std::lock_guard lock(m_mutex);
    if (m_readOnly || m_damagedCopy || m_restoredFromCopy)
        return std::unexpected(QStringLiteral("Only a settings file found sound at its opening is kept as its last good copy."));
    return DefaultsLastGoodCopy::write(m_db, m_path, valueSound);
}

std::shared_ptr<const DefaultsLastGoodCopy> DefaultsDatabase::lastGoodCopy() const
{
    std::lock_guard lock(m_mutex);
    if (!m_lastGoodCopy) {
        auto copy = DefaultsLastGoodCopy::read(m_path);
        m_lastGoodCopy = copy ? std::make_shared<const DefaultsLastGoodCopy>(std::move(*copy)) : nullptr;
    }
    return *m_lastGoodCopy;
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

QString DefaultsDatabase::savingSentence(OpenFailure::Reason reason, int systemError)
{
    if (reason == Reason::noPermission && systemError == EROFS)
        return QStringLiteral("The settings could not be saved because the settings file is on a read-only file system.");
    switch (reason) {
    case Reason::diskFull:
        return QStringLiteral("The settings could not be saved because the disk is full.");
    case Reason::sizeLimit:
        return QStringLiteral("The settings could not be saved because the settings file cannot grow past the file size "
                              "limit set for Orlentis (ulimit -f).");
    case Reason::noPermission:
        return QStringLiteral("The settings could not be saved because Orlentis is not allowed to write the settings file.");
    case Reason::damaged:
        return QStringLiteral("The settings could not be saved because the settings file is damaged.");
    case Reason::unavailable:
        break;
    }
    return QStringLiteral("The settings could not be saved because the settings file could not be used.");
}

QString DefaultsDatabase::lastError() const
{
    const int code = sqlite3_errcode(m_db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("The settings could not be saved because the database stayed locked.");
    const int systemError = sqlite3_system_errno(m_db);
    if (const auto reason = reasonOf(systemError, sqlite3_extended_errcode(m_db), folderOf(m_path)))
        return savingSentence(*reason, systemError);
    // What failed, in a person's words: the file's own input or output, else its use at all.
    const int extended = sqlite3_extended_errcode(m_db);
    if (code == SQLITE_IOERR) {
        if (extended == SQLITE_IOERR_READ || extended == SQLITE_IOERR_SHORT_READ)
            return QStringLiteral("The settings could not be read because the settings file could not be read from the disk.");
        if (sizeLimitStopsWrites(folderOf(m_path)))
            return savingSentence(Reason::sizeLimit);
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
    if (m_readOnly)
        return std::unexpected(m_refusedSave);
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
    afterCommit();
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
    if (m_readOnly)
        return {}; // nothing was written: the file is whole as it is
    if (sqlite3_exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    if (m_logOwner)
        m_logOwner->noteLogEmptied();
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
