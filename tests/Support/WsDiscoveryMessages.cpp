#include "Support/WsDiscoveryMessages.h"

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

} // namespace orlentis::test
