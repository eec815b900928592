#include "Orlentis/SingleInstance.h"

#include "NimbraCore/NimbraLogger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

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

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        runtime = QDir::tempPath() + QStringLiteral("/orlentis-%1").arg(getuid());
    return runtime + QStringLiteral("/orlentis");
}

SingleInstance::Outcome SingleInstance::claim(const LaunchRequest& request)
{
    if (!QDir().mkpath(m_folder)
        || !QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        m_error = QStringLiteral("The folder %1 could not be made.").arg(m_folder);
        return Outcome::failed;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return listen() ? Outcome::primary : Outcome::failed;
    if (handOver(request))
        return Outcome::handedOver;
    // The running instance is quitting (it stopped listening) or stuck: wait for its lock.
    if (m_lock->tryLock(int(std::chrono::milliseconds(kTerminatingWait).count())))
        return listen() ? Outcome::primary : Outcome::failed;
    m_error = QStringLiteral("Another Orlentis is running and does not answer.");
    return Outcome::failed;
}

bool SingleInstance::listen()
{
    const QString path = m_folder + QStringLiteral("/instance.socket");
    QLocalServer::removeServer(path); // left by an instance that ended without cleaning up; we hold the lock
    if (!m_server.listen(path)) {
        m_error = QStringLiteral("Orlentis could not listen for later launches: %1").arg(m_server.errorString());
        return false;
    }
    return true;
}

bool SingleInstance::handOver(const LaunchRequest& request)
{
    QLocalSocket socket;
    socket.connectToServer(m_folder + QStringLiteral("/instance.socket"));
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
