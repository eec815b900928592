// fuzz-link: LiveStreaming
#include "LiveStreaming/H264AnnexBAssembler.h"

#include <cstddef>
#include <cstdint>

using namespace orlentis;

// The first byte picks the piece size, so start codes and units split across calls are covered.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const QByteArrayView stream(data + 1, qsizetype(size - 1));
    H264AnnexBAssembler assembler;
    std::size_t units = 0;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(piece)) {
        for (const auto& unit : assembler.append(stream.sliced(at, std::min<qsizetype>(qsizetype(piece), stream.size() - at)))) {
            units += unit.nals.size();
            (void)unit.avccData();
        }
    }
    for (const auto& unit : assembler.flush())
        units += unit.avccData().isEmpty() ? 0 : unit.nals.size();
    // Every byte either reaches a unit or is counted; nothing appears from nowhere.
    if (assembler.discardedBytes() > stream.size())
        __builtin_trap();
    return int(units & 0);
}
