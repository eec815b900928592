#include "PeerFixtures.h"

#include "LiveStreaming/SdpDescription.h"
#include "RTPDepacketizing/H265RtpAssembler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

RtpPacket rtp(const QByteArray& payload, std::uint32_t timestamp, bool marker = false)
{
    RtpPacket packet;
    packet.payload = payload;
    packet.timestamp = timestamp;
    packet.marker = marker;
    return packet;
}

const QByteArray kVps = hex("40010C01FFFF");
const QByteArray kSps = hex("420101016000");
const QByteArray kPps = hex("4401C172");
const QByteArray kTrail = hex("0201D0AA"); // TRAIL_R, type 1

H265RtpAssembler withFormat(H265RtpFrameBoundaryMode mode)
{
    return H265RtpAssembler({kVps, kSps, kPps}, mode);
}

} // namespace

TEST(H265RtpAssemblerTests, reportsTheFormatOnceAllThreeSetsAreKnown)
{
    H265RtpAssembler assembler({kVps, kSps, hex("44")});
    EXPECT_FALSE(assembler.currentFormat());
    EXPECT_FALSE(assembler.ingest(rtp(kTrail, 0, true), 90000));

    const QByteArray aggregate = hex("6001") + hex("0006") + kVps + hex("0006") + kSps + hex("0004") + kPps;
    const auto result = assembler.ingest(rtp(aggregate, 10), 90000);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format->codec, LiveVideoCodec::h265);
    EXPECT_EQ(result->format->parameterSets, (std::vector<QByteArray>{kVps, kSps, kPps}));
}

TEST(H265RtpAssemblerTests, marksRandomAccessPicturesAsKeyFrames)
{
    const struct {
        int type;
        bool isKeyFrame;
    } cases[] = {{1, false}, {9, false}, {16, true}, {17, true}, {18, true}, {19, true}, {20, true}, {21, true},
                 {23, true}, {24, false}};
    for (const auto& c : cases) {
        H265RtpAssembler assembler = withFormat(H265RtpFrameBoundaryMode::markerBit);
        const QByteArray unit = QByteArray(1, char(c.type << 1)) + hex("01AA");
        EXPECT_EQ(assembler.ingest(rtp(unit, 0, true), 90000)->frame->isKeyFrame, c.isKeyFrame) << c.type;
    }
}

TEST(H265RtpAssemblerTests, rebuildsFragmentationUnits)
{
    H265RtpAssembler assembler = withFormat(H265RtpFrameBoundaryMode::markerBit);
    // FU type 19 (IDR_W_RADL); the payload header's forbidden and top layer bits are kept.
    assembler.ingest(rtp(hex("6301") + hex("93") + hex("AABB"), 0), 90000);
    assembler.ingest(rtp(hex("6301") + hex("13") + hex("CC"), 0), 90000);
    const auto result = assembler.ingest(rtp(hex("6301") + hex("53") + hex("DD"), 0, true), 90000);
    ASSERT_TRUE(result->frame);
    EXPECT_EQ(result->frame->accessUnit, hex("00000006") + hex("2701AABBCCDD"));
    EXPECT_TRUE(result->frame->isKeyFrame);

    // Two bytes of type 49 add nothing, but the marker bit still ends the access unit.
    assembler.ingest(rtp(kTrail, 3000), 90000);
    const auto ended = assembler.ingest(rtp(hex("6201"), 3000, true), 90000);
    EXPECT_EQ(ended->frame->accessUnit, hex("00000004") + kTrail);
    // Types 50 to 63 are ignored with their marker bit.
    assembler.ingest(rtp(kTrail, 6000), 90000);
    EXPECT_FALSE(assembler.ingest(rtp(hex("6401AA"), 6000, true), 90000));
}

TEST(H265RtpAssemblerTests, endsAccessUnitsOnANewTimestampInBothModes)
{
    for (const auto mode : {H265RtpFrameBoundaryMode::markerBit, H265RtpFrameBoundaryMode::timestampChange}) {
        H265RtpAssembler assembler = withFormat(mode);
        // A picture in three packets without any marker bit arrives with the next picture's first packet.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(assembler.ingest(rtp(kTrail, 1000), 90000)->frame);
        const auto first = assembler.ingest(rtp(kTrail, 4000), 90000);
        ASSERT_TRUE(first->frame);
        EXPECT_EQ(first->frame->rtpTimestamp, 1000u);
        EXPECT_EQ(first->frame->accessUnit.size(), 3 * (4 + kTrail.size()));
        // A marker bit still ends a picture at once, and the next timestamp then finds nothing pending.
        const auto second = assembler.ingest(rtp(kTrail, 4000, true), 90000);
        ASSERT_TRUE(second->frame);
        EXPECT_EQ(second->frame->presentationTime, (MediaTime{3000, 90000}));
        EXPECT_FALSE(assembler.ingest(rtp(kTrail, 7000), 90000)->frame);
    }
}

TEST(H265RtpAssemblerTests, rebuildsTheAccessUnitsOfGStreamersPayloader)
{
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2", "-c:v", "libx265",
                           "-x265-params", "keyint=25:slices=2:log-level=error", "-tag:v", "hvc1", clip}));
    const std::vector<QByteArray> expected = demuxedPackets(clip);
    ASSERT_EQ(expected.size(), 50u);

    const struct {
        const char* name;
        const char* payloader;
        bool fromDescription;
        bool dropMarkers;
        H265RtpFrameBoundaryMode mode;
    } cases[] = {
        {"single units and fragments", "rtph265pay name=pay config-interval=0 mtu=1000", true, false,
         H265RtpFrameBoundaryMode::markerBit},
        {"aggregates with in-band sets", "rtph265pay name=pay config-interval=-1 aggregate-mode=max mtu=1400", false,
         false, H265RtpFrameBoundaryMode::markerBit},
        {"no marker bits", "rtph265pay name=pay config-interval=0 mtu=1000", true, true,
         H265RtpFrameBoundaryMode::timestampChange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto capture = captureRtp(QStringLiteral("filesrc location=%1 ! qtdemux ! %2").arg(clip, c.payloader),
                                        folder.path());
        ASSERT_TRUE(capture);
        const auto description = SdpDescription::parse(sdpFromCaps(capture->caps));
        ASSERT_TRUE(description && description->firstVideo());
        const auto sdpSets = description->firstVideo()->h265ParameterSets();
        ASSERT_EQ(sdpSets.size(), 3u);

        H265RtpAssembler assembler(c.fromDescription ? sdpSets : std::vector<QByteArray>{}, c.mode);
        AssembledPeerStream stream;
        ASSERT_NO_FATAL_FAILURE(assemblePeerPackets(assembler, *capture, c.dropMarkers, sdpSets, stream));
        const std::vector<LiveVideoFrame>& frames = stream.frames;
        const std::vector<QByteArray>& decoderInput = stream.decoderInput;
        ASSERT_EQ(frames.size(), expected.size() - (c.dropMarkers ? 1 : 0));
        int keyFrames = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::vector<QByteArray> units = lengthPrefixedUnits(frames[i].accessUnit);
            std::erase_if(units, [](const QByteArray& unit) {
                const int type = (unit[0] >> 1) & 0x3F;
                return type >= 32 && type <= 34;
            });
            EXPECT_EQ(units, lengthPrefixedUnits(expected[i])) << "access unit " << i;
            keyFrames += frames[i].isKeyFrame;
        }
        EXPECT_EQ(keyFrames, 2);
        EXPECT_EQ(decodedPictureCount("hevc", decoderInput), static_cast<int>(frames.size()));
    }
}
