#include "CameraPersistence/ManagedAppSettings.h"
#include "NimbraCore/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// The managed dictionary file: an accepted reading holds only values the rules allow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto object = nimbra::json::parseObject(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!object)
        return 0;
    (void)ManagedSettingsInterpreter::normalized(*object);
    const auto read = ManagedSettingsInterpreter::read(*object);
    if (read.kind != ManagedSettingsRead::Kind::accepted)
        return 0;
    const auto& settings = read.settings;
    if ((settings.enrollmentToken && settings.enrollmentToken->contains(u'$'))
        || (settings.deviceName && settings.deviceName->size() > 60)
        || (settings.serialNumber && settings.serialNumber->size() > 32)
        || (settings.configurationURL && !ManagedSettingsInterpreter::acceptedConfigurationURL(*settings.configurationURL)))
        std::abort();
    return 0;
}
