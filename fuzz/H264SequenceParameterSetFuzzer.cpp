// fuzz-link: LiveStreaming
#include "LiveStreaming/H264SequenceParameterSet.h"

#include <cstddef>
#include <cstdint>

using namespace orlentis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView nal(data, qsizetype(size));
    if (const auto sps = H264SequenceParameterSet::parse(nal)) {
        if (sps->width < 1 || sps->height < 1)
            __builtin_trap();
    }
    return 0;
}
