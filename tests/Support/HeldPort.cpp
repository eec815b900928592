#include "Support/HeldPort.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlentis::test {

HeldPort::HeldPort(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    // The peer's own SO_REUSEADDR bind succeeds beside this one only if this one has it too.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        return;
    }
    m_socket = socket;
    m_port = ntohs(address.sin_port);
}

HeldPort::~HeldPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

namespace {

// The inodes of the sockets that listen on the port, on loopback or every address.
QSet<QByteArray> listeningInodes(quint16 port)
{
    QSet<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return inodes;
    const QByteArray portText = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> local{"0100007F:" + portText, "00000000:" + portText};
    // "sl local remote st tx:rx tr:when retrnsmt uid timeout inode ..."
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && local.contains(fields[1]) && fields[3] == "0A")
            inodes.insert(fields[9]);
    }
    return inodes;
}

} // namespace

bool listensOn(pid_t process, quint16 port)
{
    const QSet<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty() || process <= 0)
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(process) + "/fd";
    const QDir descriptors(QString::fromLatin1(folder));
    for (const QString& name : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // "socket:[12345]"; read raw: Qt would resolve it as a path.
        char link[64] = {};
        const QByteArray path = folder + '/' + name.toLatin1();
        const ssize_t length = ::readlink(path.constData(), link, sizeof link - 1);
        const QByteArray target(link, length > 0 ? length : 0);
        if (target.startsWith("socket:[") && target.endsWith(']') && inodes.contains(target.mid(8, target.size() - 9)))
            return true;
    }
    return false;
}

} // namespace orlentis::test
