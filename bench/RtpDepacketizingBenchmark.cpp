// Depacketizing throughput in packets per second, per codec, for 1200-byte packets, against a
// memcpy of the same payload bytes.
#include "RatioReporter.h"

#include "RTPDepacketizing/AV1RtpAssembler.h"
#include "RTPDepacketizing/AudioRtpAssembler.h"
#include "RTPDepacketizing/H264RtpAssembler.h"
#include "RTPDepacketizing/H265RtpAssembler.h"

#include <QByteArray>

#include <cstring>
#include <vector>

using namespace orlentis;

namespace {

constexpr int kPacketSize = 1200;
constexpr int kPacketsPerPicture = 100;

QByteArray rtpPacket(std::uint16_t sequence, std::uint32_t timestamp, bool marker, const QByteArray& payload)
{
    QByteArray packet(12, 0);
    packet[0] = char(0x80);
    packet[1] = char(96 | (marker ? 0x80 : 0));
    packet[2] = char(sequence >> 8);
    packet[3] = char(sequence);
    for (int i = 0; i < 4; ++i)
        packet[4 + i] = char(timestamp >> (24 - 8 * i));
    packet[8] = 0x11;
    return packet + payload;
}

// Pictures of kPacketsPerPicture packets of kPacketSize bytes, each picture one fragmented unit.
std::vector<QByteArray> fragmentedPictures(int pictures, QByteArray (*fragmentHeader)(bool start, bool end))
{
    std::vector<QByteArray> packets;
    std::uint16_t sequence = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        for (int i = 0; i < kPacketsPerPicture; ++i) {
            const bool start = i == 0;
            const bool end = i == kPacketsPerPicture - 1;
            QByteArray payload = fragmentHeader(start, end);
            payload += QByteArray(kPacketSize - 12 - payload.size(), char(0x5A));
            packets.push_back(rtpPacket(sequence++, std::uint32_t(picture) * 3000, end, payload));
        }
    }
    return packets;
}

QByteArray h264FuA(bool start, bool end)
{
    return QByteArray::fromHex("7C") + char((start ? 0x80 : 0) | (end ? 0x40 : 0) | 0x01);
}

QByteArray h265Fu(bool start, bool end)
{
    return QByteArray::fromHex("6201") + char((start ? 0x80 : 0) | (end ? 0x40 : 0) | 0x01);
}

QByteArray av1Fragment(bool start, bool end)
{
    // One OBU element per packet, W = 1; the first packet opens a frame OBU.
    QByteArray header(1, char((start ? 0 : 0x80) | (end ? 0 : 0x40) | 0x10));
    if (start)
        header += char(6 << 3);
    return header;
}

template <typename Assembler>
void depacketize(benchmark::State& state, Assembler assembler, const std::vector<QByteArray>& packets)
{
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : packets) {
            const auto packet = RtpPacket::parse(bytes);
            auto result = assembler.ingest(*packet, 90000);
            if (result && result->frame)
                ++frames;
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(state.iterations() * std::int64_t(packets.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(packets.size()) * kPacketSize);
}

void H264FuA(benchmark::State& state)
{
    depacketize(state, H264RtpAssembler({QByteArray::fromHex("6742C01E"), QByteArray::fromHex("68CE3C80")}),
                fragmentedPictures(20, h264FuA));
}

void H265Fu(benchmark::State& state)
{
    depacketize(state,
                H265RtpAssembler({QByteArray::fromHex("40010C01"), QByteArray::fromHex("42010101"),
                                  QByteArray::fromHex("4401C172")}),
                fragmentedPictures(20, h265Fu));
}

void AV1Fragments(benchmark::State& state)
{
    // Without a sequence header no frame is made, but every packet is split and gathered.
    depacketize(state, AV1RtpAssembler(), fragmentedPictures(20, av1Fragment));
}

void AacPackets(benchmark::State& state)
{
    SdpDescription::Media media;
    media.type = QStringLiteral("audio");
    media.codecName = QStringLiteral("MPEG4-GENERIC");
    media.clockRate = 48000;
    media.formatParameters.insert(QStringLiteral("config"), QStringLiteral("1190"));
    const auto setup = AudioRtpAssembler::make(media);
    // One AU header (13 + 3 bits) and a 1184-byte access unit.
    const int unit = kPacketSize - 12 - 4;
    QByteArray payload = QByteArray::fromHex("0010") + char(unit >> 5) + char((unit << 3) & 0xF8);
    payload += QByteArray(unit, char(0x21));
    std::vector<QByteArray> packets;
    for (int i = 0; i < 2000; ++i)
        packets.push_back(rtpPacket(std::uint16_t(i), std::uint32_t(i) * 1024, true, payload));
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const QByteArray& bytes : packets) {
            const auto packet = RtpPacket::parse(bytes);
            frames += setup->assembler.ingest(*packet, {0, 48000}, {}).has_value();
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetItemsProcessed(state.iterations() * std::int64_t(packets.size()));
}

// The anchor: copying each packet's payload bytes into a picture buffer.
void MemcpyPayloads(benchmark::State& state)
{
    const std::vector<QByteArray> packets = fragmentedPictures(20, h264FuA);
    std::vector<QByteArrayView> payloads; // after the RTP header and the FU-A bytes
    for (const QByteArray& bytes : packets)
        payloads.push_back(QByteArrayView(bytes).sliced(14));
    std::vector<char> picture(std::size_t(kPacketsPerPicture) * kPacketSize);
    for (auto _ : state) {
        std::size_t offset = 0;
        for (const QByteArrayView payload : payloads) {
            const auto size = static_cast<std::size_t>(payload.size());
            if (offset + size > picture.size())
                offset = 0;
            std::memcpy(picture.data() + offset, payload.data(), size);
            offset += size;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(packets.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(packets.size()) * kPacketSize);
}

} // namespace

BENCHMARK(H264FuA);
BENCHMARK(H265Fu);
BENCHMARK(AV1Fragments);
BENCHMARK(AacPackets);
BENCHMARK(MemcpyPayloads);

int main(int argc, char** argv)
{
    return runWithRatios(argc, argv,
                         {{"H264FuA", "MemcpyPayloads"},
                          {"H265Fu", "MemcpyPayloads"},
                          {"AV1Fragments", "MemcpyPayloads"},
                          {"AacPackets", "MemcpyPayloads"}});
}
