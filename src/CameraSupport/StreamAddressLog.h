#pragma once

#include <QString>
#include <QUrl>

namespace orlentis {

// How a log names a stream address: scheme://host:port only. A stream's path and query may be the
// key to the camera (a Protect alias, a link a service handed out), so no line shows them.
class StreamAddressLog {
public:
    StreamAddressLog() = delete;

    // The port is the scheme's default (554 for rtsp, 322 for rtsps) when the address names none;
    // "[redacted]" for a text that is not an address with a host.
    static QString text(const QUrl& address);
    static QString text(const QString& address);
};

} // namespace orlentis
