#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "CameraProtect/UniFiProtectHTTPFingerprint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What a LAN host can say to discovery: a TXT record (key=value strings split at NUL) and an HTTP
// answer (the same bytes as headers and body). An answer adds at most 7 to a fingerprint, and a
// TXT identity never holds a blank value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QMap<QByteArray, QByteArray> txt;
    for (const QByteArray& entry : bytes.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0 && !txt.contains(entry.left(equals)))
            txt.insert(entry.left(equals), entry.mid(equals + 1));
    }
    if (const auto identity = orlentis::UniFiProtectDiscoveryStore::txtIdentity(txt)) {
        for (const auto* value : {&identity->hardwareID, &identity->macAddress, &identity->hostID, &identity->shortName}) {
            if (*value && (*value)->trimmed().isEmpty())
                std::abort();
        }
    }
    orlentis::UniFiProtectHTTPFingerprint fingerprint({QStringLiteral("https"), QStringLiteral("10.0.0.1"), 443, QStringLiteral("fuzz")});
    orlentis::UniFiProtectHTTPObservation observation;
    observation.url = QUrl(QString::fromUtf8(bytes.left(64)));
    observation.statusCode = size > 0 ? 400 + data[0] % 8 : 200;
    observation.headers = {{bytes.left(32), bytes.mid(32, 64)}};
    observation.data = bytes;
    fingerprint.update(observation, QStringLiteral("/proxy/protect/api/bootstrap"));
    if (fingerprint.score > 7 || fingerprint.discoveredSystem().host.isEmpty())
        std::abort();
    return 0;
}
