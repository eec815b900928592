// Feeds camera payloads to the log previews: they must stay in bounds for any bytes and limit,
// and SDP key material must never come out unmasked.
#include "CameraSupport/AppLog.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the limit, so cuts land anywhere in the payload.
    const qsizetype limit = qsizetype(data[0]) << 8 | data[1];
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    orlentis::AppLog::preview(payload, limit);
    orlentis::AppLog::previewXML(payload, {QStringLiteral("Password"), QStringLiteral("Nonce")}, limit);

    // A key right after these texts is always masked; hex rows are too short to hold them whole.
    const QString rtsp = orlentis::AppLog::previewRTSP(payload, limit);
    for (const QString& exposed : {QStringLiteral("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:K"),
                                   QStringLiteral("a=key-mgmt:mikey K")}) {
        if (rtsp.contains(exposed))
            std::abort();
    }
    return 0;
}
