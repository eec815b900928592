#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

namespace orlentis {

// Why an attempt with UDP media was abandoned; the session answers it with a retry over TCP
// interleaved media.
struct RtspUdpAttemptFailure {
    enum class Case { portsUnavailable, setupRefused, noMedia };

    Case failureCase = Case::portsUnavailable;
    QString message;                // portsUnavailable: the bind error; setupRefused: the reason phrase
    std::int64_t statusCode = 0;    // setupRefused
    std::chrono::milliseconds wait{0}; // noMedia

    QString description() const
    {
        switch (failureCase) {
        case Case::portsUnavailable:
            return QStringLiteral("no local UDP ports: ") + message;
        case Case::setupRefused:
            return QStringLiteral("SETUP refused status=%1 reason=").arg(statusCode) + message;
        case Case::noMedia:
            break;
        }
        return QStringLiteral("no RTP datagram within %1 seconds of PLAY").arg(double(wait.count()) / 1000.0);
    }
};

} // namespace orlentis
