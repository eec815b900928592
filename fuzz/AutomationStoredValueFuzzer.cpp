#include "CameraPersistence/CameraActionAdmissionStore.h"
#include "CameraPersistence/CameraAutomationConfiguration.h"
#include "CameraPersistence/CameraAutomationObservations.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "NimbraCore/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

namespace {

// What decodes must be written as the store writes it and read back equal; otherwise a stored
// configuration from another device or an older version would change on its next save.
template <typename Value>
void roundTrip(const QJsonObject& object)
{
    const auto decoded = Value::fromJson(object);
    if (!decoded)
        return;
    const auto bytes = OfflineDefaultsStore::encode(*decoded);
    if (!bytes)
        return; // a value the writer refuses is never stored
    const auto parsed = nimbra::json::parseObject(*bytes);
    if (!parsed)
        std::abort();
    const auto again = Value::fromJson(*parsed);
    if (!again || !(*again == *decoded))
        std::abort();
}

} // namespace

// The stored automation values: the configuration (also received over LAN sync and from a managed
// deployment), the observations and the admission entries. The first byte picks the value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto object = nimbra::json::parseObject(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!object)
        return 0;
    switch (data[0] % 3) {
    case 0:
        roundTrip<CameraAutomationConfiguration>(*object);
        break;
    case 1:
        roundTrip<CameraAutomationObservations>(*object);
        break;
    default:
        roundTrip<CameraActionAdmissionStore::Entries>(*object);
        break;
    }
    return 0;
}
