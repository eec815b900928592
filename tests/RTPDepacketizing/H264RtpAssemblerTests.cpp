#include "PeerFixtures.h"

#include "LiveStreaming/SdpDescription.h"
#include "RTPDepacketizing/H264RtpAssembler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A packet viewing `payload`; the payload must outlive the call it is passed to.
RtpPacket rtp(const QByteArray& payload, std::uint32_t timestamp, bool marker = false)
{
    RtpPacket packet;
    packet.payload = payload;
    packet.timestamp = timestamp;
    packet.marker = marker;
    return packet;
}

QByteArray prefixed(std::initializer_list<QByteArray> units)
{
    QByteArray out;
    for (const QByteArray& unit : units) {
        const auto size = static_cast<std::uint32_t>(unit.size());
        out += char(size >> 24);
        out += char(size >> 16);
        out += char(size >> 8);
        out += char(size);
        out += unit;
    }
    return out;
}

const QByteArray kSps = hex("6742C01E");
const QByteArray kPps = hex("68CE3C80");
const QByteArray kIdr = hex("6588840021");
const QByteArray kSlice = hex("419A0203");

H264RtpAssembler withFormat()
{
    return H264RtpAssembler({kSps, kPps});
}

} // namespace

TEST(H264RtpAssemblerTests, takesTheFormatFromParameterSetsInTheStreamOrTheDescription)
{
    H264RtpAssembler assembler({QByteArray(), hex("0102"), kSps});
    EXPECT_FALSE(assembler.currentFormat());
    // A frame finished while only the sequence parameter set is known is lost.
    EXPECT_FALSE(assembler.ingest(rtp(kIdr, 0, true), 90000));

    const QByteArray stapA = hex("18") + hex("0004") + kSps + hex("0004") + kPps;
    const auto result = assembler.ingest(rtp(stapA, 3000), 90000);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format->parameterSets, (std::vector<QByteArray>{kSps, kPps}));
    EXPECT_EQ(result->format->timescale, 90000);
    EXPECT_FALSE(result->format->dimensions);
    EXPECT_FALSE(result->frame);

    const auto withFrame = assembler.ingest(rtp(kIdr, 3000, true), 90000);
    ASSERT_TRUE(withFrame && withFrame->frame);
    // The parameter sets stay in the access unit where they arrived.
    EXPECT_EQ(withFrame->frame->accessUnit, prefixed({kSps, kPps, kIdr}));
    EXPECT_TRUE(withFrame->frame->isKeyFrame);
    // Times count from the first finished access unit, the lost one included.
    EXPECT_EQ(withFrame->frame->presentationTime, (MediaTime{3000, 90000}));
    EXPECT_EQ(withFrame->frame->rtpTimestamp, 3000u);

    // Another picture parameter set replaces the first one.
    const QByteArray otherPps = hex("68DE3C80");
    EXPECT_EQ(assembler.ingest(rtp(otherPps, 6000), 90000)->format->parameterSets,
              (std::vector<QByteArray>{kSps, otherPps}));
}

TEST(H264RtpAssemblerTests, ignoresUnsupportedPacketTypesAltogether)
{
    for (const char* payload : {"19AABB", "1AAABB", "1BAABB", "1DAABB", "1EAABB", "1FAABB", "00AABB", ""}) {
        H264RtpAssembler assembler = withFormat();
        ASSERT_FALSE(assembler.ingest(rtp(kSlice, 10), 90000)->frame);
        EXPECT_FALSE(assembler.ingest(rtp(hex(payload), 10, true), 90000)) << payload;
        // The marker bit was not acted on: the pending unit still waits and holds only the slice.
        const auto result = assembler.ingest(rtp(kSlice, 10, true), 90000);
        EXPECT_EQ(result->frame->accessUnit, prefixed({kSlice, kSlice})) << payload;
    }
}

TEST(H264RtpAssemblerTests, keepsTheUnitsBeforeATruncatedAggregate)
{
    H264RtpAssembler assembler = withFormat();
    const QByteArray stapA = hex("18") + hex("0004") + kSlice + hex("0000") + hex("0009") + hex("4101");
    const auto result = assembler.ingest(rtp(stapA, 0, true), 90000);
    EXPECT_EQ(result->frame->accessUnit, prefixed({kSlice}));
}

TEST(H264RtpAssemblerTests, rebuildsFragmentedUnits)
{
    const struct {
        const char* name;
        std::vector<QByteArray> payloads; // the last one carries the marker bit
        QByteArray accessUnit;            // empty: no frame
        bool isKeyFrame;
    } cases[] = {
        {"start, middle, end", {hex("7C85AABB"), hex("7C05CC"), hex("7C45DD")}, prefixed({hex("65AABBCCDD")}), true},
        {"start and end in one", {hex("5CC1EE")}, prefixed({hex("41EE")}), false},
        {"two bytes with start and end", {hex("7CC5")}, prefixed({hex("65")}), true},
        {"middle without a start", {hex("7C05CC"), hex("7C45DD")}, {}, false},
        {"restart drops the partial unit", {hex("7C81AA"), hex("7C81BB"), hex("7C41CC")}, prefixed({hex("61BBCC")}), false},
        {"one byte adds nothing but ends the unit", {hex("4101"), hex("7C")}, prefixed({hex("4101")}), false},
        {"a single unit between fragments drops the partial one",
         {hex("7C81AA"), hex("4102"), hex("7C41CC")}, prefixed({hex("4102")}), false},
    };
    for (const auto& c : cases) {
        H264RtpAssembler assembler = withFormat();
        std::optional<RtpVideoIngestResult> result;
        for (std::size_t i = 0; i < c.payloads.size(); ++i)
            result = assembler.ingest(rtp(c.payloads[i], 90, i + 1 == c.payloads.size()), 90000);
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(result->frame.has_value(), !c.accessUnit.isEmpty()) << c.name;
        if (result->frame) {
            EXPECT_EQ(result->frame->accessUnit, c.accessUnit) << c.name;
            EXPECT_EQ(result->frame->isKeyFrame, c.isKeyFrame) << c.name;
        }
    }
}

TEST(H264RtpAssemblerTests, abandonsAnAccessUnitBeyondItsLimits)
{
    H264RtpAssembler assembler = withFormat();
    for (int i = 0; i < 512; ++i)
        assembler.ingest(rtp(kSlice, 0), 90000);
    // The 513th unit abandons the whole access unit, itself included; later units start anew.
    assembler.ingest(rtp(kIdr, 0), 90000);
    const auto result = assembler.ingest(rtp(kSlice, 0, true), 90000);
    EXPECT_EQ(result->frame->accessUnit, prefixed({kSlice}));
    EXPECT_FALSE(result->frame->isKeyFrame);

    // A fragmented unit larger than 16 MiB is dropped.
    const QByteArray chunk = hex("7C01") + QByteArray(60000, 'x');
    assembler.ingest(rtp(hex("7C81AA"), 3000), 90000);
    for (int i = 0; i < 16'777'216 / 60000 + 1; ++i)
        assembler.ingest(rtp(chunk, 3000), 90000);
    EXPECT_FALSE(assembler.ingest(rtp(hex("7C41BB"), 3000, true), 90000)->frame);
}

TEST(H264RtpAssemblerTests, endsAccessUnitsByMarkerBitOrNewTimestamp)
{
    H264RtpAssembler assembler = withFormat();
    // A marker bit with nothing pending gives no frame.
    EXPECT_FALSE(assembler.ingest(rtp(hex("7C"), 0xFFFFFF00, true), 90000)->frame);

    // Timestamps of the first packet, whatever the marker packet carries.
    assembler.ingest(rtp(kIdr, 0xFFFFFF00), 90000);
    auto first = assembler.ingest(rtp(kSlice, 0xFFFFFF00, true), 90000);
    EXPECT_EQ(first->frame->presentationTime, (MediaTime{0, 90000}));
    EXPECT_EQ(first->frame->rtpTimestamp, 0xFFFFFF00u);

    // No marker bit: the next timestamp ends the picture and returns it with the new packet.
    EXPECT_FALSE(assembler.ingest(rtp(kSlice, 0x00000100), 90000)->frame);
    auto second = assembler.ingest(rtp(kSlice, 0x00000200, true), 90000);
    ASSERT_TRUE(second->frame);
    EXPECT_EQ(second->frame->accessUnit, prefixed({kSlice}));
    EXPECT_EQ(second->frame->presentationTime, (MediaTime{0x200, 90000})); // across the wrap
    // That packet's own marker bit waited: its picture ends with the next timestamp.
    auto third = assembler.ingest(rtp(kSlice, 0x00000300, true), 90000);
    EXPECT_EQ(third->frame->rtpTimestamp, 0x200u);
}

TEST(H264RtpAssemblerTests, rebuildsTheAccessUnitsOfGStreamersPayloader)
{
    QTemporaryDir folder;
    const QString clip = folder.filePath(QStringLiteral("clip.mp4"));
    // Four slices per picture give small units to aggregate and large ones to fragment.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-t", "3", "-c:v", "libx264",
                           "-g", "25", "-x264-params", "slices=4", clip}));
    const std::vector<QByteArray> expected = demuxedPackets(clip);
    ASSERT_EQ(expected.size(), 75u);

    const struct {
        const char* name;
        const char* payloader;
        bool fromDescription; // else the parameter sets come in band
        bool dropMarkers;     // as some cameras do
    } cases[] = {
        {"single units and FU-A", "rtph264pay name=pay config-interval=0 aggregate-mode=none mtu=1200", true, false},
        {"STAP-A with in-band sets", "rtph264pay name=pay config-interval=-1 aggregate-mode=max-stap mtu=1400", false, false},
        {"no marker bits", "rtph264pay name=pay config-interval=0 mtu=1200", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto capture = captureRtp(QStringLiteral("filesrc location=%1 ! qtdemux ! %2").arg(clip, c.payloader),
                                        folder.path());
        ASSERT_TRUE(capture);
        const auto description = SdpDescription::parse(sdpFromCaps(capture->caps));
        ASSERT_TRUE(description && description->firstVideo());
        const auto sdpSets = description->firstVideo()->h264ParameterSets();
        ASSERT_EQ(sdpSets.size(), 2u);

        H264RtpAssembler assembler(c.fromDescription ? sdpSets : std::vector<QByteArray>{});
        AssembledPeerStream stream;
        ASSERT_NO_FATAL_FAILURE(assemblePeerPackets(assembler, *capture, c.dropMarkers, sdpSets, stream));
        const std::vector<LiveVideoFrame>& frames = stream.frames;
        const std::vector<QByteArray>& decoderInput = stream.decoderInput;
        // Without marker bits the last picture waits for a next timestamp that never comes.
        ASSERT_EQ(frames.size(), expected.size() - (c.dropMarkers ? 1 : 0));
        int keyFrames = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::vector<QByteArray> units = lengthPrefixedUnits(frames[i].accessUnit);
            std::erase_if(units, [](const QByteArray& unit) { return (unit[0] & 0x1F) == 7 || (unit[0] & 0x1F) == 8; });
            EXPECT_EQ(units, lengthPrefixedUnits(expected[i])) << "access unit " << i;
            keyFrames += frames[i].isKeyFrame;
        }
        EXPECT_EQ(keyFrames, 3);
        EXPECT_EQ(decodedPictureCount("h264", decoderInput), static_cast<int>(frames.size()));
    }
}
