// Feeds arbitrary AU-header field widths and payloads to the AAC depacketizer: the bit reader
// must stay in bounds, and every access unit it gives must fit an ADTS header.
#include "RTPDepacketizing/AacRtpAudioAssembler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    orlentis::SdpDescription::Media media;
    media.type = QStringLiteral("audio");
    media.codecName = QStringLiteral("MPEG4-GENERIC");
    media.clockRate = 48000;
    media.formatParameters.insert(QStringLiteral("config"), QStringLiteral("1190"));
    // The first two bytes choose the field widths, beyond the valid range too.
    media.formatParameters.insert(QStringLiteral("sizelength"), QString::number(int(data[0] % 40) - 2));
    media.formatParameters.insert(QStringLiteral("indexlength"), QString::number(int(data[1] % 40) - 2));
    const auto assembler = orlentis::AacRtpAudioAssembler::make(media);
    if (!assembler)
        return 0;
    const QByteArrayView payload(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if (const auto frame = assembler->ingest(payload, {0, 48000}, {})) {
        for (const QByteArray& unit : frame->samples)
            if (unit.isEmpty() || !assembler->sampleWithAdtsHeader(unit))
                std::abort();
    }
    return 0;
}
