#include "CameraRTSP/RtspAuth.h"
#include "CameraRTSP/RtspSessionHeader.h"
#include "CameraRTSP/RtspTransportHeader.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace orlentis;

// Header values a camera chooses: WWW-Authenticate (one or several lines, split at NUL), Session
// and Transport.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = value.split(QChar(u'\0'));

    const RtspAuth single = RtspAuth::parse(std::optional<QString>(value));
    const RtspAuth strongest = RtspAuth::parse(lines);
    for (const RtspAuth& auth : {single, strongest}) {
        (void)auth.logDescription();
        (void)auth.authorization(QStringLiteral("admin"), QStringLiteral("secret"), RtspMethod::describe,
                                 QStringLiteral("rtsp://camera/stream"), 1);
    }

    if (const auto session = RtspSessionHeader::parse(value)) {
        if (session->identifier.isEmpty() || (session->timeoutSeconds && *session->timeoutSeconds <= 0))
            __builtin_trap();
    }
    if (const auto transport = RtspTransportHeader::parse(value))
        (void)transport->isInterleaved();
    return 0;
}
