#include "NimbraCore/ServiceDate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Date texts of the service's bodies.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto date = nimbra::ServiceDate::parse(text)) {
        if (!std::isfinite(date->secondsSinceReferenceDate()))
            std::abort();
    }
    return 0;
}
