#include "CameraONVIF/OnvifEventValues.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace orlentis;

// An item text from a camera, typed by each advertised schema type: never a non-finite number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* type : {"boolean", "int", "long", "unsignedByte", "positiveInteger", "decimal", "double", "float"}) {
        const auto value = typedValue(text, kXmlSchemaTypePrefix.toString() + QString::fromLatin1(type));
        if (value && value->numberValue() && !std::isfinite(*value->numberValue()))
            __builtin_trap();
    }
    return 0;
}
