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

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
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

constexpr int kRetryMs = 50;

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

SingleInstance::Outcome SingleInstance::claim(const LaunchRequest& request)
{
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Orlentis could not start: its folder could not be made because %1.").arg(whyNotWritable(QFileInfo(m_folder).absolutePath()));
        return Outcome::failed;
    }
    if (!QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        m_error = QStringLiteral("Orlentis could not start: it is not allowed to make %1 private.").arg(m_folder);
        return Outcome::failed;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0);
    const QDeadlineTimer deadline{std::chrono::milliseconds(kTerminatingWait)};
    // A running instance that has its lock but is not listening yet (it is starting) or no longer
    // (it is quitting) answers neither; either it soon does, or its lock comes free.
    for (;;) {
        if (m_lock->tryLock(0)) {
            if (!listen())
                return Outcome::failed;
            return claimSettings(request, deadline);
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("Orlentis could not start: its lock file could not be made because %1.").arg(whyNotWritable(m_folder));
            return Outcome::failed;
        }
        if (handOver(request, m_folder + QStringLiteral("/instance.socket")))
            return Outcome::handedOver;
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
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock where nothing can be made (a missing or read-only settings folder): the settings
        // store then opens nothing it could write either, and says so.
        instanceLogger().warning(QStringLiteral("The settings lock could not be made at ") + lockPath);
        return Outcome::primary;
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Names this instance's socket for a launch from another runtime folder.
            const QByteArray socketPath = QFile::encodeName(m_server.fullServerName()) + '\n';
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, socketPath.constData(), size_t(socketPath.size()), 0) != socketPath.size())
                instanceLogger().warning(QStringLiteral("The settings lock could not name its socket"));
            m_settingsLock = fd;
            return Outcome::primary;
        }
        char buffer[4096];
        const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
        const QByteArray named = read > 0 ? QByteArray(buffer, int(read)) : QByteArray();
        if (named.endsWith('\n') && handOver(request, QFile::decodeName(named.chopped(1)))) {
            ::close(fd);
            return Outcome::handedOver;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(kRetryMs);
    }
    ::close(fd);
    m_error = QStringLiteral("Orlentis could not start: another Orlentis uses the settings in %1 and does not answer, "
                             "and one settings file is used by one Orlentis at a time.")
                  .arg(QFileInfo(m_settingsPath).absolutePath());
    return Outcome::failed;
}

bool SingleInstance::listen()
{
    const QString path = m_folder + QStringLiteral("/instance.socket");
    QLocalServer::removeServer(path); // left by an instance that ended without cleaning up; we hold the lock
    if (!m_server.listen(path)) {
        m_error = QStringLiteral("Orlentis could not start: its socket for later launches could not be made because %1.")
                      .arg(whyNotWritable(m_folder));
        return false;
    }
    return true;
}

bool SingleInstance::handOver(const LaunchRequest& request, const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(encode(request));
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The running instance answers once it has taken the request.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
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
        socket->disconnectFromServer();
        Q_EMIT requestReceived(*request);
    });
}

void SingleInstance::stopListening()
{
    m_server.close();
}

} // namespace orlentis
