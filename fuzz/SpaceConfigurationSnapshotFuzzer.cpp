#include "CameraPersistence/SpaceConfigurationBackup.h"
#include "CameraPersistence/SpaceConfigurationFingerprint.h"
#include "CameraPersistence/SpaceConfigurationOrigin.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "NimbraCore/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// A configuration snapshot as another device sends it, and the device-wide records that keep one.
// What decodes must survive validation, the readable subset, the fingerprint and a round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto object = nimbra::json::parseObject(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!object)
        return 0;
    if (const auto snapshot = SpaceConfigurationSnapshot::fromJson(*object)) {
        (void)snapshot->validate();
        (void)snapshot->summary();
        (void)snapshot->byteCount();
        const auto readable = snapshot->readable(false);
        (void)SpaceConfigurationFingerprint(readable).words();
        const auto again = SpaceConfigurationSnapshot::fromJson(snapshot->toJson());
        if (!again || *again != *snapshot)
            std::abort();
    }
    if (const auto backup = SpaceConfigurationBackup::fromJson(*object)) {
        const auto again = SpaceConfigurationBackup::fromJson(backup->toJson());
        if (!again || *again != *backup)
            std::abort();
    }
    if (const auto origin = SpaceConfigurationOrigin::fromJson(*object)) {
        const auto again = SpaceConfigurationOrigin::fromJson(origin->toJson());
        if (!again || *again != *origin)
            std::abort();
    }
    return 0;
}
