#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace orlentis::test {

// WS-Discovery messages of an ONVIF camera, sent as a device on the loopback would.
struct WsDiscoveryMessages {
    // A SOAP `kind` ("Hello", "ProbeMatch") of the NetworkVideoTransmitter `reference` named `name`
    // in its scopes, whose service is at `serviceAddress` (its XAddrs).
    static QByteArray message(const QString& kind, const QString& reference, const QString& name,
                              const QString& serviceAddress);

    // Multicasts a Hello from `sourceAddress` (a 127.0.0.0/8 address) to 239.255.255.250:3702.
    static void sendHello(const char* sourceAddress, const QString& reference, const QString& name,
                          const QString& serviceAddress);
};

// A UDP socket bound to `address`:`port`, shared with other sockets on it when `reusable`; -1 when
// it cannot be bound.
int boundUdpSocket(const char* address, quint16 port, bool reusable);

// A camera at `address` (a 127.0.0.0/8 address) that answers every probe on the discovery group
// with a ProbeMatch of `reference` named `name`, sent from its own address; on the thread's event loop.
class WsDiscoveryResponder {
public:
    WsDiscoveryResponder(const char* address, QString reference, QString name);
    ~WsDiscoveryResponder();
    WsDiscoveryResponder(const WsDiscoveryResponder&) = delete;
    WsDiscoveryResponder& operator=(const WsDiscoveryResponder&) = delete;

    int probes = 0;

private:
    int m_listen;
    int m_reply;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace orlentis::test
