#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace orlentis::test
