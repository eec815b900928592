#include "Support/WsDiscoveryMessages.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlentis::test {

QByteArray WsDiscoveryMessages::message(const QString& kind, const QString& reference, const QString& name,
                                        const QString& serviceAddress)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
                          "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                          "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Body><d:%1>"
                          "<a:EndpointReference><a:Address>%2</a:Address></a:EndpointReference>"
                          "<d:Types>dn:NetworkVideoTransmitter</d:Types>"
                          "<d:Scopes>onvif://www.onvif.org/name/%3</d:Scopes>"
                          "<d:XAddrs>%4</d:XAddrs></d:%1></s:Body></s:Envelope>")
        .arg(kind, reference, name, serviceAddress)
        .toUtf8();
}

void WsDiscoveryMessages::sendHello(const char* sourceAddress, const QString& reference, const QString& name,
                                    const QString& serviceAddress)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, sourceAddress, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(3702);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    const QByteArray hello = message(QStringLiteral("Hello"), reference, name, serviceAddress);
    ::sendto(fd, hello.constData(), size_t(hello.size()), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    ::close(fd);
}

int boundUdpSocket(const char* address, quint16 port, bool reusable)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    if (reusable) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

WsDiscoveryResponder::WsDiscoveryResponder(const char* address, QString reference, QString name)
    : m_listen(boundUdpSocket("0.0.0.0", 3702, true))
    , m_reply(boundUdpSocket(address, 0, false))
{
    ip_mreq membership{};
    ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    ::setsockopt(m_listen, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
    const QByteArray reply = WsDiscoveryMessages::message(
        QStringLiteral("ProbeMatch"), reference, name,
        QStringLiteral("http://%1/onvif/device_service").arg(QString::fromLatin1(address)));
    m_notifier = std::make_unique<QSocketNotifier>(m_listen, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, reply] {
        char buffer[65536];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const auto count = ::recvfrom(m_listen, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (count <= 0 || !QByteArray(buffer, int(count)).contains("Probe>"))
            return;
        ++probes;
        ::sendto(m_reply, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&sender), length);
    });
}

WsDiscoveryResponder::~WsDiscoveryResponder()
{
    m_notifier.reset();
    ::close(m_listen);
    ::close(m_reply);
}

} // namespace orlentis::test
