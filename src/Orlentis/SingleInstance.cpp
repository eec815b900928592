#include "Orlentis/SingleInstance.h"

#include "NimbraCore/NimbraLogger.h"
#include "Platform/DefaultsDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <QScopeGuard>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace orlentis {
namespace {

const nimbra::NimbraLogger& instanceLogger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("Application"));
    return kLogger;
}

QByteArray encode(const LaunchRequest& request)
{
    QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(request.arguments())}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// Why a file could not be made in `folder`, in a person's words: found by making one, since
// QLockFile keeps the system's reason to itself.
QString whyNotWritable(const QString& folder)
{
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.write-check"));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        if (::write(fd, "1", 1) != 1 || ::fsync(fd) != 0)
            error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    switch (error) {
    case EFBIG:
        return QStringLiteral("no file in %1 can grow past the file size limit set for Orlentis (ulimit -f)").arg(folder);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk that holds %1 is full").arg(folder);
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Orlentis is not allowed to write in %1").arg(folder);
    case 0:
        return QStringLiteral("%1 did not take it").arg(folder);
    default:
        return QStringLiteral("%1 (%2)").arg(folder, qt_error_string(error));
    }
}

QString userName(uid_t uid)
{
    const passwd* owner = ::getpwuid(uid);
    return owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(uid);
}

// A running Orlentis of user `uid`, by its process's name: the one way to know of another user's
// Orlentis where its lock cannot be read. 0 when none runs.
pid_t runningOrlentisOf(uid_t uid)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        struct stat status {};
        if (!number || pid == ::getpid() || ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &status) != 0
            || status.st_uid != uid)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "orlentis")
            return pid;
    }
    return 0;
}

// "an Orlentis started as root (process 4242) runs; quit it, then", or how to tell that none does.
QString otherUsersOrlentis(uid_t uid)
{
    if (const pid_t pid = runningOrlentisOf(uid))
        return QStringLiteral("an Orlentis started as %1 (process %2) runs; quit it, then").arg(userName(uid)).arg(pid);
    return QStringLiteral("once no Orlentis started as %1 runs,").arg(userName(uid));
}

// Why the settings lock could not be opened even for reading, with the way out: the folder's mode,
// the lock's own, or a lock of another user (as `sudo -E orlentis` leaves one), which the person may remove.
QString whyLockNotOpened(const QString& lockPath, const QString& settingsFolder)
{
    const QString folder = QDir::toNativeSeparators(settingsFolder);
    const auto mode = [](const struct stat& status) {
        return QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0');
    };
    struct stat folderStatus {};
    if (::stat(QFile::encodeName(settingsFolder).constData(), &folderStatus) == 0 && folderStatus.st_uid == ::geteuid()
        && (folderStatus.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR))
        return QStringLiteral("Orlentis could not start: Orlentis is not allowed to open its settings folder %1 (its mode "
                              "is %2); give it back to yourself with chmod 700 \"%1\" and open Orlentis again.")
            .arg(folder, mode(folderStatus));
    const QString lock = QDir::toNativeSeparators(lockPath);
    struct stat lockStatus {};
    if (::stat(QFile::encodeName(lockPath).constData(), &lockStatus) == 0 && lockStatus.st_uid != ::geteuid()) {
        return QStringLiteral("Orlentis could not start: %1, the lock that keeps a second Orlentis from using the same "
                              "settings file, belongs to another user (%2), so it may not be opened. Once no Orlentis "
                              "started as %2 runs, remove it (it is in your own settings folder) and open Orlentis again.")
            .arg(lock, userName(lockStatus.st_uid));
    }
    if (::stat(QFile::encodeName(lockPath).constData(), &lockStatus) == 0)
        return QStringLiteral("Orlentis could not start: Orlentis is not allowed to open %1, the lock that keeps a second "
                              "Orlentis from using the same settings file (its mode is %2); give it back to yourself "
                              "with chmod 600 \"%1\" and open Orlentis again.")
            .arg(lock, mode(lockStatus));
    return QStringLiteral("Orlentis could not start: Orlentis is not allowed to open %1, the lock that keeps a second "
                          "Orlentis from using the same settings file.")
        .arg(lock);
}

// Whether process `pid` holds the record lock on the file open at `fd`, as the lock itself says: an
// open file description lock is never in conflict with a process's own record locks, so it names
// the holder even in this process. The holder takes one beside its flock.
bool holdsLock(pid_t pid, int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK && probe.l_pid == pid;
}

constexpr int kRetryMs = 50;
// How long a running instance has to answer a request it was given, at least: its GUI thread may be
// busy starting.
constexpr std::chrono::seconds kAnswerWait{5};

// A lock left by an instance that was killed is stale, and QLockFile removes it, but only when it
// can open it for writing: a stale lock that was made read-only would stand in the way for good. It
// is ours, in our private folder: once its process is gone and nothing holds it, it is made
// writable again so that it can be removed as stale.
void makeStaleLockRemovable(QLockFile& lock, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // One of ours that cannot even be read (mode 0000) tells neither its process nor whether it is
    // stale: it gets the mode it was made with back, and is read as any other.
    struct stat status {};
    if (::stat(native.constData(), &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & S_IRUSR) == 0)
        ::chmod(native.constData(), S_IRUSR | S_IWUSR);
    // With the effective rights QLockFile opens it with, not the real user's.
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return;
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0 || host != QSysInfo::machineHostName())
        return;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    // A living holder keeps its lock file open and locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (::fchmod(fd, S_IRUSR | S_IWUSR) == 0) {
            instanceLogger().notice(QStringLiteral("A read-only lock left by an Orlentis that ended is removed"));
        } else if (errno == EPERM && ::unlink(native.constData()) == 0) {
            // Another user's (an Orlentis run with sudo -E): its mode is not ours to change, but the
            // private folder it was left in is, and nothing holds it.
            instanceLogger().notice(QStringLiteral("A lock left by another user's Orlentis that ended is removed"));
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

// Waits for `fd` to be ready for `events` until `deadline`; false when it ran out or failed.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const qint64 left = deadline.remainingTime();
        const int ready = ::poll(&entry, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60000)));
        if (ready > 0)
            return true;
        if (ready == 0 && deadline.hasExpired())
            return false;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

SingleInstance::SingleInstance(QString folder, QString settingsPath, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_settingsPath(std::move(settingsPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::~SingleInstance()
{
    if (m_settingsLock >= 0)
        ::close(m_settingsLock);
}

QString SingleInstance::defaultSettingsPath()
{
    return DefaultsDatabase::standardPath();
}

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        runtime = QDir::tempPath() + QStringLiteral("/orlentis-%1").arg(getuid());
    return runtime + QStringLiteral("/orlentis");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.socket");
}

SingleInstance::Outcome SingleInstance::claim(const LaunchRequest& request)
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Orlentis could not start: its folder could not be made because %1.").arg(whyNotWritable(QFileInfo(m_folder).absolutePath()));
        return Outcome::failed;
    }
    if (!QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        struct stat status {};
        const QString folder = QDir::toNativeSeparators(m_folder);
        if (::stat(QFile::encodeName(m_folder).constData(), &status) == 0 && status.st_uid != ::geteuid()) {
            // As `sudo -E orlentis` leaves it: its owner's files in it are not this user's to remove.
            m_error = QStringLiteral("Orlentis could not start: the folder %1, where Orlentis keeps its lock and its "
                                     "socket for later launches, belongs to another user (%2), so Orlentis may not use "
                                     "it; %3 remove it with sudo rm -r \"%1\" and open Orlentis again.")
                          .arg(folder, userName(status.st_uid), otherUsersOrlentis(status.st_uid));
        } else {
            m_error = QStringLiteral("Orlentis could not start: Orlentis is not allowed to make %1 private.").arg(folder);
        }
        return Outcome::failed;
    }
    if (const QString tooLong = socketPathTooLong(); !tooLong.isEmpty()) {
        m_error = tooLong;
        return Outcome::failed;
    }
    const QString lockPath = m_folder + QStringLiteral("/instance.lock");
    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline{std::chrono::milliseconds(kTerminatingWait)};
    // A running instance that has its lock but is not listening yet (it is starting) or no longer
    // (it is quitting) answers neither; either it soon does, or its lock comes free.
    for (;;) {
        if (m_lock->tryLock(0))
            return claimSettings(request, deadline);
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("Orlentis could not start: its lock file could not be made because %1.").arg(whyNotWritable(m_folder));
            return Outcome::failed;
        }
        switch (handOver(request, socketPath(), deadline)) {
        case Delivery::accepted:
            return Outcome::handedOver;
        case Delivery::refused:
            m_error = QStringLiteral("Orlentis is running and did not take this request.");
            return Outcome::failed;
        case Delivery::unanswered:
            m_error = QStringLiteral("Another Orlentis is running and does not answer.");
            return Outcome::failed;
        case Delivery::notReached:
            break;
        }
        makeStaleLockRemovable(*m_lock, lockPath);
        if (const QString unreadable = unreadableLock(lockPath); !unreadable.isEmpty()) {
            m_error = unreadable;
            return Outcome::failed;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    m_error = QStringLiteral("Another Orlentis is running and does not answer.");
    return Outcome::failed;
}

SingleInstance::Outcome SingleInstance::claimSettings(const LaunchRequest& request, const QDeadlineTimer& deadline)
{
    if (m_settingsPath.isEmpty())
        return Outcome::primary;
    const QString lockPath = m_settingsPath + QStringLiteral(".lock");
    // The first launch makes the settings folder, private as the settings store makes it.
    const QString settingsFolder = QFileInfo(m_settingsPath).absolutePath();
    if (!QFileInfo::exists(settingsFolder) && QDir().mkpath(QFileInfo(settingsFolder).absolutePath()))
        QDir().mkdir(settingsFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray native = QFile::encodeName(lockPath);
    bool canName = true;
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EISDIR) {
        m_error = QStringLiteral("Orlentis could not start: %1 is a folder, where the lock that keeps a second Orlentis "
                                 "from using the same settings file belongs; remove that folder and open Orlentis again.")
                      .arg(QDir::toNativeSeparators(lockPath));
        return Outcome::failed;
    }
    if (fd < 0 && errno != ENOENT) {
        // A lock file that cannot be written still locks: a lock is taken on a descriptor opened
        // for reading. Only the socket cannot be named in it.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        canName = false;
        if (fd < 0 && errno != ENOENT) {
            m_error = whyLockNotOpened(lockPath, settingsFolder);
            return Outcome::failed;
        }
    }
    if (fd < 0) {
        // No lock where nothing can be made (a missing or read-only settings folder without one):
        // the settings store then opens nothing it could write either, and says so.
        instanceLogger().warning(QStringLiteral("The settings lock could not be made at ") + lockPath);
        return Outcome::primary;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A record lock beside it names this process as the holder to a later launch that asks
            // the lock (a flock names none); a descriptor for reading takes a read lock.
            struct flock record {};
            record.l_type = canName ? F_WRLCK : F_RDLCK;
            record.l_whence = SEEK_SET;
            ::fcntl(fd, F_SETLK, &record);
            // Names this instance's socket for a launch from another runtime folder.
            const QByteArray named = QFile::encodeName(socketPath()) + '\n';
            if (!canName || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, named.constData(), size_t(named.size()), 0) != named.size())
                instanceLogger().warning(QStringLiteral("The settings lock could not name its socket; a launch from "
                                                        "another runtime folder cannot hand its request over"));
            m_settingsLock = fd;
            return Outcome::primary;
        }
        char buffer[4096];
        const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
        const QByteArray named = read > 0 ? QByteArray(buffer, int(read)) : QByteArray();
        // The socket the lock names is followed only to the process that holds the lock: a lock that
        // could not be written keeps the name of an earlier run, which another instance may own now.
        const Delivery delivery = named.endsWith('\n')
            ? handOver(request, QFile::decodeName(named.chopped(1)), deadline, fd)
            : Delivery::notReached;
        if (delivery != Delivery::notReached) {
            ::close(fd);
            if (delivery == Delivery::accepted)
                return Outcome::handedOver;
            m_error = delivery == Delivery::refused
                ? QStringLiteral("Orlentis is running and did not take this request.")
                : QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1 and does not "
                                 "answer, and one settings file is used by one Orlentis at a time.")
                      .arg(QFileInfo(m_settingsPath).absolutePath());
            return Outcome::failed;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    ::close(fd);
    // A lock file nobody may write cannot name where the running instance listens: that, not its
    // silence, is why this launch could not hand its request over.
    m_error = canName
        ? QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1 and does not answer, "
                         "and one settings file is used by one Orlentis at a time.")
              .arg(QFileInfo(m_settingsPath).absolutePath())
        : QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1, and it cannot be "
                         "reached because %2 is read-only; one settings file is used by one Orlentis at a time.")
              .arg(QFileInfo(m_settingsPath).absolutePath(), QDir::toNativeSeparators(lockPath));
    return Outcome::failed;
}

QString SingleInstance::unreadableLock(const QString& lockPath)
{
    const QByteArray native = QFile::encodeName(lockPath);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0 || status.st_uid == ::geteuid())
        return {};
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno != EACCES)
        return {};
    return QStringLiteral("Orlentis could not start: the lock %1, which keeps a second Orlentis from starting, belongs "
                          "to another user (%2) and cannot be read, so Orlentis cannot tell whether the Orlentis that "
                          "made it still runs. Once no Orlentis started as %2 runs, remove it with rm -f \"%1\" (it is "
                          "in your own folder) and open Orlentis again.")
        .arg(QDir::toNativeSeparators(lockPath), userName(status.st_uid));
}

QString SingleInstance::socketPathTooLong() const
{
    const QByteArray path = QFile::encodeName(socketPath());
    if (size_t(path.size()) < sizeof(sockaddr_un::sun_path))
        return {};
    return QStringLiteral("Orlentis could not start: the path of its socket for later launches, %1, is %2 bytes long, "
                          "and a socket path may have %3 at most; set XDG_RUNTIME_DIR to a folder with a shorter path.")
        .arg(socketPath())
        .arg(path.size())
        .arg(sizeof(sockaddr_un::sun_path) - 1);
}

bool SingleInstance::listen()
{
    if (const QString tooLong = socketPathTooLong(); !tooLong.isEmpty()) {
        m_error = tooLong;
        return false;
    }
    const QString path = socketPath();
    if (QFileInfo(path).isDir()) {
        m_error = QStringLiteral("Orlentis could not start: %1 is a folder, where its socket for later launches belongs; "
                                 "remove that folder and open Orlentis again.")
                      .arg(QDir::toNativeSeparators(path));
        return false;
    }
    QLocalServer::removeServer(path); // left by an instance that ended without cleaning up; we hold the lock
    if (!m_server.listen(path)) {
        m_error = QStringLiteral("Orlentis could not start: its socket for later launches could not be made because %1.")
                      .arg(whyNotWritable(m_folder));
        return false;
    }
    return true;
}

// Plain sockets, not QLocalSocket: this runs before the application object (and its event
// dispatcher) exists.
SingleInstance::Delivery SingleInstance::handOver(const LaunchRequest& request, const QString& socketPath,
                                                  const QDeadlineTimer& deadline, int heldLock)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return Delivery::notReached;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Delivery::notReached;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // Refused or a full backlog: nobody listens yet, or the instance is busy; tried again.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Delivery::notReached;
    if (heldLock >= 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !holdsLock(peer.pid, heldLock)) {
            instanceLogger().warning(QStringLiteral("The socket the settings lock names belongs to another process; "
                                                    "the request is not handed to it"));
            return Delivery::notReached;
        }
    }
    const QByteArray message = encode(request);
    const QDeadlineTimer sendBy{std::chrono::seconds(2)};
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, sendBy))
            continue;
        // Not all of it: the instance cannot take a part of a request.
        return Delivery::notReached;
    }
    // Delivered: from here on the instance may carry it out, so it is never sent again. The
    // instance answers once it has taken it; one that is busy starting gets the rest of the
    // launch's wait, and at least a few seconds.
    const QDeadlineTimer atLeast{kAnswerWait};
    const QDeadlineTimer answerBy = deadline.deadline() > atLeast.deadline() ? deadline : atLeast;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitFor(fd, POLLIN, answerBy))
            return Delivery::unanswered;
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Closed without an answer: an instance that quits drops what it had not taken.
        if (n <= 0)
            return Delivery::notReached;
        answer.append(buffer, int(n));
        if (answer.size() > 64)
            return Delivery::refused;
    }
    const QByteArray line = answer.left(answer.indexOf('\n')).trimmed();
    if (line != "ok")
        return Delivery::refused;
    // Carried out only once the launch says go: a launch that gave up before the answer (and said
    // so) closes instead, and the instance drops the request it took late.
    if (::send(fd, "go\n", 3, MSG_NOSIGNAL) != 3)
        return Delivery::notReached;
    return Delivery::accepted;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    socket->setParent(this);
    socket->setReadBufferSize(kMaximumMessage + 1);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
    timer->start(5000);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (socket->bytesAvailable() > kMaximumMessage) {
            socket->abort();
            return;
        }
        if (!socket->canReadLine())
            return;
        const QByteArray line = socket->readLine(kMaximumMessage);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const QJsonValue arguments = document.object().value(QStringLiteral("arguments"));
        QStringList list;
        bool wellFormed = document.isObject() && arguments.isArray();
        for (const QJsonValue& value : arguments.toArray()) {
            wellFormed = wellFormed && value.isString();
            list.append(value.toString());
        }
        const auto request = wellFormed ? LaunchRequest::parse(list) : std::unexpected(QString());
        if (!request) {
            instanceLogger().warning(QStringLiteral("A later launch sent a request that is not understood; ignored"));
            socket->write("refused\n");
            socket->disconnectFromServer();
            return;
        }
        socket->write("ok\n");
        socket->flush();
        // The launch says go once it has the answer; one that gave up meanwhile only closes.
        disconnect(socket, &QLocalSocket::readyRead, socket, nullptr);
        const LaunchRequest taken = *request;
        const auto answered = std::make_shared<bool>(false);
        const auto carryOut = [this, socket, taken, answered] {
            if (*answered || !socket->canReadLine())
                return;
            // Once: a second line, or the close that follows, finds nothing more to do.
            *answered = true;
            const bool go = socket->readLine(16).trimmed() == "go";
            socket->disconnectFromServer();
            if (go)
                Q_EMIT requestReceived(taken);
        };
        connect(socket, &QLocalSocket::readyRead, socket, carryOut);
        connect(socket, &QLocalSocket::disconnected, socket, [answered] {
            if (!*answered)
                instanceLogger().notice(QStringLiteral("A later launch gave up before its request was answered; dropped"));
        });
        carryOut();
    });
}

void SingleInstance::stopListening()
{
    m_server.close();
}

} // namespace orlentis
