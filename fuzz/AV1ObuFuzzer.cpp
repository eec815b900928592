// fuzz-link: LiveStreaming
#include "LiveStreaming/AV1Obu.h"
#include "LiveStreaming/AV1SequenceHeader.h"

#include <cstddef>
#include <cstdint>

using namespace orlentis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    (void)AV1Leb128::decode(bytes, 0);
    if (const auto element = AV1Obu::fromElement(bytes)) {
        // Writing and reading back gives the same OBU.
        if (AV1Obu::fromElement(element->lowOverheadBytes()) != element)
            __builtin_trap();
    }
    (void)AV1SequenceHeader::fromPayload(bytes);
    std::optional<AV1SequenceHeader> sequenceHeader;
    for (const AV1Obu& obu : AV1Obu::parseLowOverhead(bytes)) {
        if (obu.type == 1)
            sequenceHeader = AV1SequenceHeader::fromPayload(obu.payload);
        if (sequenceHeader) {
            (void)AV1FrameHeader::isShownKeyFrame(obu, *sequenceHeader);
            (void)sequenceHeader->codecConfigurationRecord(obu.lowOverheadBytes());
        }
    }
    (void)AV1TemporalUnit::selfContained(bytes, QByteArrayView("\x0a\x00", 2));
    return 0;
}
