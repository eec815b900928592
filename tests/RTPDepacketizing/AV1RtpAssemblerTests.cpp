#include "PeerFixtures.h"

#include "LiveStreaming/AV1Obu.h"
#include "RTPDepacketizing/AV1RtpAssembler.h"

#include <QTemporaryDir>

#include <dav1d/dav1d.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace orlentis;
using namespace orlentis::test;

namespace {

constexpr std::uint8_t kTemporalDelimiter = 2;
constexpr std::uint8_t kSequenceHeader = 1;

QByteArray leb128(qsizetype value)
{
    return AV1Leb128::encode(static_cast<std::uint64_t>(value));
}

// A packetizer written from the AV1 RTP payload format: temporal delimiters dropped, OBU elements
// without size fields, fragments across packets marked with Z and Y, and W counting the elements
// when there are at most three (the last one then has no length).
struct TestPacketizer {
    qsizetype mtu = 1200;
    bool countElements = false;
    std::uint16_t sequenceNumber = 65530; // wraps within the clip
    std::uint32_t ssrc = 0xA1A1A1A1;

    std::vector<QByteArray> packetize(const QByteArray& temporalUnit, std::uint32_t timestamp)
    {
        struct Packet {
            std::vector<QByteArray> elements;
            bool z = false;
            bool y = false;
            qsizetype used = 0;
        };
        const qsizetype budget = mtu - 12 - 1;
        std::vector<Packet> packets(1);
        for (const AV1Obu& obu : AV1Obu::parseLowOverhead(temporalUnit)) {
            if (obu.type == kTemporalDelimiter)
                continue;
            const QByteArray element = obu.rtpElementBytes();
            for (qsizetype offset = 0; offset < element.size();) {
                const qsizetype space = budget - packets.back().used - 3; // room for a 3-byte length
                if (space <= 0) {
                    packets.emplace_back();
                    continue;
                }
                const qsizetype take = std::min(element.size() - offset, space);
                packets.back().elements.push_back(element.mid(offset, take));
                packets.back().used += take + 3;
                offset += take;
                if (offset < element.size()) {
                    packets.back().y = true;
                    packets.emplace_back();
                    packets.back().z = true;
                }
            }
        }
        std::vector<QByteArray> out;
        for (std::size_t p = 0; p < packets.size(); ++p) {
            const Packet& packet = packets[p];
            const auto count = static_cast<int>(packet.elements.size());
            const int w = countElements && count <= 3 ? count : 0;
            QByteArray bytes = QByteArray::fromHex("80600000");
            bytes[1] = char(96 | (p + 1 == packets.size() ? 0x80 : 0));
            bytes[2] = char(sequenceNumber >> 8);
            bytes[3] = char(sequenceNumber);
            ++sequenceNumber;
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char(timestamp >> shift);
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += char(ssrc >> shift);
            bytes += char((packet.z ? 0x80 : 0) | (packet.y ? 0x40 : 0) | (w << 4));
            for (int i = 0; i < count; ++i) {
                if (!(w != 0 && i == count - 1))
                    bytes += leb128(packet.elements[static_cast<std::size_t>(i)].size());
                bytes += packet.elements[static_cast<std::size_t>(i)];
            }
            out.push_back(bytes);
        }
        return out;
    }
};

struct Obu {
    std::uint8_t type;
    QByteArray payload;
    bool operator==(const Obu&) const = default;
};

std::vector<Obu> obusOf(const QByteArray& temporalUnit)
{
    std::vector<Obu> obus;
    for (const AV1Obu& obu : AV1Obu::parseLowOverhead(temporalUnit))
        if (obu.type != kTemporalDelimiter)
            obus.push_back({obu.type, obu.payload});
    return obus;
}

// Decodes every temporal unit with dav1d; the number of pictures out, or -1 on an error.
int dav1dPictureCount(const std::vector<LiveVideoFrame>& frames)
{
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    Dav1dContext* context = nullptr;
    if (dav1d_open(&context, &settings) != 0)
        return -1;
    int pictures = 0;
    bool failed = false;
    const auto drain = [&] {
        Dav1dPicture picture{};
        int result = 0;
        while ((result = dav1d_get_picture(context, &picture)) == 0) {
            ++pictures;
            dav1d_picture_unref(&picture);
        }
        if (result != DAV1D_ERR(EAGAIN))
            failed = true;
    };
    for (const LiveVideoFrame& frame : frames) {
        Dav1dData data{};
        std::uint8_t* buffer = dav1d_data_create(&data, static_cast<std::size_t>(frame.accessUnit.size()));
        std::memcpy(buffer, frame.accessUnit.constData(), static_cast<std::size_t>(frame.accessUnit.size()));
        while (data.sz > 0 && !failed) {
            const int result = dav1d_send_data(context, &data);
            if (result < 0 && result != DAV1D_ERR(EAGAIN))
                failed = true;
            drain();
        }
        dav1d_data_unref(&data);
    }
    drain();
    dav1d_close(&context);
    return failed ? -1 : pictures;
}

class AV1RtpAssemblerTests : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        const QString clip = s_folder->filePath(QStringLiteral("clip.mp4"));
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2", "-c:v", "libaom-av1",
                               "-cpu-used", "8", "-usage", "realtime", "-g", "25", clip}));
        s_temporalUnits = demuxedPackets(clip);
    }
    static void TearDownTestSuite() { delete s_folder; }

    static std::vector<QByteArray> packetsOfClip(TestPacketizer& packetizer)
    {
        std::vector<QByteArray> packets;
        for (std::size_t i = 0; i < s_temporalUnits.size(); ++i)
            for (QByteArray& packet : packetizer.packetize(s_temporalUnits[i], 0xFFFF0000u + std::uint32_t(i) * 3600))
                packets.push_back(std::move(packet));
        return packets;
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline std::vector<QByteArray> s_temporalUnits;
};

} // namespace

TEST_F(AV1RtpAssemblerTests, rebuildsTemporalUnitsThatDav1dDecodes)
{
    ASSERT_EQ(s_temporalUnits.size(), 50u);
    const struct {
        const char* name;
        qsizetype mtu;
        bool countElements;
    } cases[] = {
        {"length fields", 1200, false},
        {"element counts", 1200, true},
        {"small packets", 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPacketizer packetizer{c.mtu, c.countElements};
        AV1RtpAssembler assembler;
        std::vector<LiveVideoFrame> frames;
        for (const QByteArray& bytes : packetsOfClip(packetizer)) {
            const auto packet = RtpPacket::parse(bytes);
            ASSERT_TRUE(packet);
            auto result = assembler.ingest(*packet, 90000);
            if (result && result->frame)
                frames.push_back(std::move(*result->frame));
        }
        ASSERT_EQ(frames.size(), s_temporalUnits.size());
        const auto& format = assembler.currentFormat();
        ASSERT_TRUE(format);
        EXPECT_EQ(format->dimensions, (LiveVideoDimensions{320, 240}));
        int keyFrames = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::vector<Obu> expected = obusOf(s_temporalUnits[i]);
            if (frames[i].isKeyFrame && expected.front().type != kSequenceHeader)
                expected.insert(expected.begin(), obusOf(format->parameterSets.front()).front());
            EXPECT_EQ(obusOf(frames[i].accessUnit), expected) << "temporal unit " << i;
            EXPECT_EQ(frames[i].presentationTime, (MediaTime{std::int64_t(i) * 3600, 90000}));
            keyFrames += frames[i].isKeyFrame;
        }
        EXPECT_EQ(keyFrames, 2);
        EXPECT_EQ(dav1dPictureCount(frames), static_cast<int>(frames.size()));
    }
}

TEST_F(AV1RtpAssemblerTests, dropsTheTemporalUnitThatLostAPacket)
{
    TestPacketizer packetizer{300, false};
    std::vector<QByteArray> packets = packetsOfClip(packetizer);
    // Lose the second packet of the temporal unit at 10 (a multi-packet one at this size).
    const std::uint32_t damaged = 0xFFFF0000u + 10 * 3600;
    const auto firstOfDamaged = std::find_if(packets.begin(), packets.end(),
                                             [&](const QByteArray& p) { return RtpPacket::parse(p)->timestamp == damaged; });
    ASSERT_NE(firstOfDamaged + 1, packets.end());
    ASSERT_EQ(RtpPacket::parse(*(firstOfDamaged + 1))->timestamp, damaged);
    packets.erase(firstOfDamaged + 1);

    AV1RtpAssembler assembler;
    std::vector<std::uint32_t> timestamps;
    for (const QByteArray& bytes : packets) {
        const auto result = assembler.ingest(*RtpPacket::parse(bytes), 90000);
        if (result && result->frame)
            timestamps.push_back(*result->frame->rtpTimestamp);
    }
    EXPECT_EQ(timestamps.size(), s_temporalUnits.size() - 1);
    EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), damaged), 0);
}

TEST_F(AV1RtpAssemblerTests, needsASequenceHeaderAndSkipsStrayContinuations)
{
    const std::vector<Obu> first = obusOf(s_temporalUnits.front());
    ASSERT_EQ(first.front().type, kSequenceHeader);
    AV1Obu sequenceHeader{kSequenceHeader, std::nullopt, first.front().payload};

    // A key frame before any sequence header gives nothing; later ones know it from the description.
    TestPacketizer packetizer{1200, true};
    QByteArray withoutHeader;
    for (const AV1Obu& obu : AV1Obu::parseLowOverhead(s_temporalUnits.front()))
        if (obu.type != kSequenceHeader)
            withoutHeader += obu.lowOverheadBytes();
    AV1RtpAssembler unknown;
    for (const QByteArray& bytes : packetizer.packetize(withoutHeader, 0))
        EXPECT_FALSE(unknown.ingest(*RtpPacket::parse(bytes), 90000));

    AV1RtpAssembler known({sequenceHeader.rtpElementBytes()});
    std::optional<LiveVideoFrame> frame;
    for (const QByteArray& bytes : packetizer.packetize(withoutHeader, 0))
        if (auto result = known.ingest(*RtpPacket::parse(bytes), 90000); result && result->frame)
            frame = std::move(result->frame);
    ASSERT_TRUE(frame && frame->isKeyFrame);
    EXPECT_EQ(obusOf(frame->accessUnit), first); // the stored header went in front, once

    // A continuation with no fragment gathered (after loss, say) skips its first element and
    // keeps the others.
    const Obu& frameObu = first.back();
    ASSERT_EQ(frameObu.type, 6);
    const QByteArray frameElement = AV1Obu{frameObu.type, std::nullopt, frameObu.payload}.rtpElementBytes();
    QByteArray stray = QByteArray::fromHex("80E000010000000100000001");
    stray += char(0x80 | (2 << 4));
    stray += leb128(3) + QByteArray::fromHex("AABBCC");
    stray += frameElement;
    AV1RtpAssembler assembler({sequenceHeader.rtpElementBytes()});
    const auto result = assembler.ingest(*RtpPacket::parse(stray), 90000);
    ASSERT_TRUE(result && result->frame);
    EXPECT_EQ(obusOf(result->frame->accessUnit), (std::vector<Obu>{first.front(), frameObu}));
}

TEST_F(AV1RtpAssemblerTests, takesTheCountedElementsBeforeAnEmptyLastOne)
{
    const std::vector<Obu> first = obusOf(s_temporalUnits.front());
    const AV1Obu sequenceHeader{kSequenceHeader, std::nullopt, first.front().payload};
    const Obu& frameObu = first.back();
    const QByteArray frameElement = AV1Obu{frameObu.type, std::nullopt, frameObu.payload}.rtpElementBytes();
    const QByteArray header = QByteArray::fromHex("80E000010000000100000001"); // marker set

    // W = 2 with Y set: the counted second element is empty and continues in the next packet, so
    // the first element, which fills the payload, is whole.
    const QByteArray payload = char(0x40 | (2 << 4)) + leb128(frameElement.size()) + frameElement;
    AV1RtpAssembler assembler({sequenceHeader.rtpElementBytes()});
    const auto result = assembler.ingest(*RtpPacket::parse(header + payload), 90000);
    ASSERT_TRUE(result && result->frame);
    EXPECT_EQ(obusOf(result->frame->accessUnit), (std::vector<Obu>{first.front(), frameObu}));
}
