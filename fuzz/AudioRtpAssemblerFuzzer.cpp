// Feeds arbitrary payloads to the audio depacketizer of every codec a camera may announce.
#include "RTPDepacketizing/AudioRtpAssembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char* const codecs[] = {"PCMU", "PCMA", "L16", "MPA", "MP2", "AC3", "AMR", "G726-32", "MPEG4-GENERIC", "X"};
    orlentis::SdpDescription::Media media;
    media.type = QStringLiteral("audio");
    media.codecName = QString::fromLatin1(codecs[data[0] % std::size(codecs)]);
    media.clockRate = 8000;
    media.channels = 1 + data[0] / std::size(codecs) % 8;
    media.formatParameters.insert(QStringLiteral("config"), QStringLiteral("1588"));
    auto setup = orlentis::AudioRtpAssembler::make(media);
    const auto& assembler = setup ? setup->assembler : orlentis::AudioRtpAssembler::rawFallback(media).assembler;
    orlentis::RtpPacket packet;
    packet.payload = QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (const auto frame = assembler.ingest(packet, {0, 8000}, {})) {
        if (frame->samples.empty() || frame->sampleCount < 1)
            std::abort();
    }
    return 0;
}
