#include "CameraCapture/RecordingSample.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Camera audio packets as the recorder strips them, and descriptor lengths: every kept sample is
// inside its packet and the descriptor's length field reads back as the payload's size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orlentis;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    LiveAudioFrame frame;
    frame.format.sampleRate = 48000;
    frame.format.framesPerPacket = 1024;
    frame.presentationTime = {size > 0 ? std::int64_t(data[0]) * 1000 : 0, 48000};
    for (qsizetype at = 0; at < bytes.size(); at += 64)
        frame.samples.push_back(bytes.mid(at, 64));
    if (const auto samples = aacSamples(frame, MediaTime{0, 90000})) {
        for (std::size_t i = 0; i < samples->size(); ++i) {
            const qsizetype header = adtsHeaderLength(frame.samples[i]);
            if ((*samples)[i].data.isEmpty() || (*samples)[i].data != frame.samples[i].mid(header))
                std::abort();
        }
    }
    const QByteArray descriptor = mpeg4Descriptor(0x05, bytes);
    std::uint64_t length = 0;
    qsizetype at = 1;
    while (true) {
        const auto byte = std::uint8_t(descriptor.at(at++));
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    if (length != size || descriptor.size() - at != bytes.size())
        std::abort();
    return 0;
}
