#include "LiveStreaming/AV1Obu.h"
#include "LiveStreaming/AV1SequenceHeader.h"

#include "BitWriter.h"
#include "MediaTools.h"
#include "Support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::BitWriter;

TEST(AV1Leb128, DecodesWithinBounds)
{
    struct Case {
        const char* hex;
        std::size_t position;
        std::optional<AV1Leb128::Decoded> expected;
    };
    const std::vector<Case> cases{
        {"00", 0, AV1Leb128::Decoded{0, 1}},
        {"ff8001", 1, AV1Leb128::Decoded{128, 2}},
        {"ffffffff0f", 0, AV1Leb128::Decoded{4294967295u, 5}},
        {"8080808010", 0, std::nullopt},                 // 2^32
        {"8080808080808001", 0, std::nullopt},           // far above 2^32 - 1
        {"808080808080808001", 0, std::nullopt},         // nine bytes
        {"8080", 0, std::nullopt},                       // cut off
        {"00", 1, std::nullopt},                         // past the end
        {"8080808080808000", 0, AV1Leb128::Decoded{0, 8}}, // padded zero in eight bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(AV1Leb128::decode(QByteArray::fromHex(c.hex), c.position), c.expected) << c.hex;
    EXPECT_EQ(AV1Leb128::encode(0), QByteArray::fromHex("00"));
    EXPECT_EQ(AV1Leb128::encode(128), QByteArray::fromHex("8001"));
    EXPECT_EQ(AV1Leb128::encode(4294967295u), QByteArray::fromHex("ffffffff0f"));
}

TEST(AV1Obu, ParsesElementsAndLowOverheadRuns)
{
    struct Case {
        const char* name;
        const char* hex;
        std::optional<AV1Obu> expected;
    };
    const std::vector<Case> cases{
        {"sized element, trailing bytes ignored", "3203aabbccdd", AV1Obu{6, std::nullopt, QByteArray::fromHex("aabbcc")}},
        {"unsized element runs to the end", "30aabbccdd", AV1Obu{6, std::nullopt, QByteArray::fromHex("aabbccdd")}},
        {"extension byte", "3668020102", AV1Obu{6, 0x68, QByteArray::fromHex("0102")}},
        {"size beyond the data", "3204aabbcc", std::nullopt},
        {"forbidden bit", "b0aabb", std::nullopt},
        {"extension byte missing", "34", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AV1Obu::fromElement(QByteArray::fromHex(c.hex)), c.expected) << c.name;

    // Two sized OBUs, then one without a size field: the run stops before it.
    const auto obus = AV1Obu::parseLowOverhead(QByteArray::fromHex("1200" "3202aabb" "30ccdd"));
    ASSERT_EQ(obus.size(), 2u);
    EXPECT_EQ(obus[0].obuType(), AV1ObuType::temporalDelimiter);
    EXPECT_EQ(obus[1].payload, QByteArray::fromHex("aabb"));
}

TEST(AV1Obu, WritesBothForms)
{
    EXPECT_EQ((AV1Obu{2, std::nullopt, {}}).lowOverheadBytes(), QByteArray::fromHex("1200"));
    const AV1Obu frame{6, 0x10, QByteArray(200, '\x7f')};
    EXPECT_EQ(frame.lowOverheadBytes().left(4), QByteArray::fromHex("3610c801"));
    EXPECT_EQ(frame.rtpElementBytes().left(3), QByteArray::fromHex("34107f"));
    EXPECT_EQ(AV1Obu::fromElement(frame.lowOverheadBytes()), frame);
    EXPECT_EQ(AV1Obu::fromElement(frame.rtpElementBytes()), frame);
    EXPECT_EQ(av1ObuTypeFromRaw(9), std::nullopt);
    EXPECT_EQ(av1ObuTypeFromRaw(15), AV1ObuType::padding);
}

namespace {

struct OperatingPoint {
    int level = 8;
    int tier = 0;
    bool decoderModel = false;
    bool initialDelay = false;
};

struct HeaderFields {
    int profile = 0;
    bool reducedStillPicture = false;
    bool timingInfo = false;
    bool decoderModelInfo = false;
    int bufferDelayLength = 10;
    bool initialDisplayDelay = false;
    std::vector<OperatingPoint> operatingPoints{OperatingPoint{}};
    int width = 1920;
    int height = 1080;
    bool highBitDepth = false;
    bool twelveBit = false;
    bool monochrome = false;
    bool colorDescription = false;
    int primaries = 1, transfer = 1, matrix = 1;
    bool fullRange = false;
    int subsamplingX = 1, subsamplingY = 0; // profile 2 at 12 bits only
    int chromaSamplePosition = 1;
    bool filmGrain = true;
};

QByteArray makeSequenceHeader(const HeaderFields& f)
{
    BitWriter w;
    w.bits(f.profile, 3).bit(false).bit(f.reducedStillPicture);
    if (f.reducedStillPicture) {
        w.bits(f.operatingPoints[0].level, 5);
    } else {
        w.bit(f.timingInfo);
        if (f.timingInfo) {
            w.bits(1, 32).bits(30, 32).bit(true).ue(0);
            w.bit(f.decoderModelInfo);
            if (f.decoderModelInfo)
                w.bits(f.bufferDelayLength - 1, 5).bits(1, 32).bits(4, 5).bits(4, 5);
        }
        w.bit(f.initialDisplayDelay).bits(f.operatingPoints.size() - 1, 5);
        for (const OperatingPoint& op : f.operatingPoints) {
            w.bits(0x101, 12).bits(op.level, 5);
            if (op.level > 7)
                w.bit(op.tier);
            if (f.decoderModelInfo) {
                w.bit(op.decoderModel);
                if (op.decoderModel)
                    w.bits(0x155555, 2 * f.bufferDelayLength + 1);
            }
            if (f.initialDisplayDelay) {
                w.bit(op.initialDelay);
                if (op.initialDelay)
                    w.bits(9, 4);
            }
        }
    }
    w.bits(15, 4).bits(15, 4).bits(f.width - 1, 16).bits(f.height - 1, 16);
    if (!f.reducedStillPicture)
        w.bit(false); // frame_id_numbers_present_flag
    w.bits(0b011, 3);
    if (!f.reducedStillPicture) {
        w.bits(0b1111, 4).bit(true).bits(0b11, 2); // tools, order hint and its two flags
        w.bit(true).bit(true);                     // choose screen content tools, choose integer mv
        w.bits(6, 3);                              // order_hint_bits_minus_1
    }
    w.bits(0b011, 3);
    w.bit(f.highBitDepth);
    if (f.profile == 2 && f.highBitDepth)
        w.bit(f.twelveBit);
    if (f.profile != 1)
        w.bit(f.monochrome);
    w.bit(f.colorDescription);
    if (f.colorDescription)
        w.bits(f.primaries, 8).bits(f.transfer, 8).bits(f.matrix, 8);
    const bool srgb = f.colorDescription && f.primaries == 1 && f.transfer == 13 && f.matrix == 0;
    if (srgb) {
        w.bit(false).bit(f.filmGrain); // separate_uv_delta_q; the range is implied
        return w.trailing().bytes();
    }
    w.bit(f.fullRange);
    if (!f.monochrome) {
        if (f.profile == 2 && f.twelveBit) {
            w.bit(f.subsamplingX);
            if (f.subsamplingX)
                w.bit(f.subsamplingY);
        }
        const bool both = (f.profile == 0) || (f.profile == 2 && f.twelveBit && f.subsamplingX && f.subsamplingY);
        if (both)
            w.bits(f.chromaSamplePosition, 2);
        w.bit(false); // separate_uv_delta_q
    }
    w.bit(f.filmGrain);
    return w.trailing().bytes();
}

} // namespace

TEST(AV1SequenceHeader, ReadsTheCodedVideoFields)
{
    struct Case {
        const char* name;
        HeaderFields fields;
        AV1SequenceHeader expected;
    };
    AV1SequenceHeader base;
    base.levelIndex = 8;
    base.maxWidth = 1920;
    base.maxHeight = 1080;
    base.chromaSamplePosition = 1;
    base.filmGrainPresent = true;

    HeaderFields noTiming;
    noTiming.initialDisplayDelay = true;
    noTiming.operatingPoints = {{9, 1, false, true}, {2, 0, false, false}};
    AV1SequenceHeader noTimingExpected = base;
    noTimingExpected.levelIndex = 9;
    noTimingExpected.tier = 1;

    HeaderFields decoderModel;
    decoderModel.timingInfo = true;
    decoderModel.decoderModelInfo = true;
    decoderModel.initialDisplayDelay = true;
    decoderModel.operatingPoints = {{13, 1, true, true}, {5, 0, true, false}};
    AV1SequenceHeader decoderModelExpected = base;
    decoderModelExpected.levelIndex = 13;
    decoderModelExpected.tier = 1;

    HeaderFields reduced;
    reduced.reducedStillPicture = true;
    reduced.operatingPoints = {{12, 1}};
    AV1SequenceHeader reducedExpected = base;
    reducedExpected.reducedStillPictureHeader = true;
    reducedExpected.levelIndex = 12;

    HeaderFields twelveBit422;
    twelveBit422.profile = 2;
    twelveBit422.highBitDepth = twelveBit422.twelveBit = true;
    twelveBit422.colorDescription = true;
    twelveBit422.primaries = 9;
    twelveBit422.transfer = 16;
    twelveBit422.matrix = 9;
    twelveBit422.fullRange = true;
    AV1SequenceHeader twelveBit422Expected = base;
    twelveBit422Expected.profile = 2;
    twelveBit422Expected.bitDepth = 12;
    twelveBit422Expected.subsamplingY = false;
    twelveBit422Expected.chromaSamplePosition = 0;
    twelveBit422Expected.colorPrimaries = 9;
    twelveBit422Expected.transferCharacteristics = 16;
    twelveBit422Expected.matrixCoefficients = 9;
    twelveBit422Expected.fullRange = true;

    HeaderFields srgb;
    srgb.profile = 1;
    srgb.colorDescription = true;
    srgb.primaries = 1;
    srgb.transfer = 13;
    srgb.matrix = 0;
    AV1SequenceHeader srgbExpected = base;
    srgbExpected.profile = 1;
    srgbExpected.subsamplingX = srgbExpected.subsamplingY = false;
    srgbExpected.chromaSamplePosition = 0;
    srgbExpected.colorPrimaries = 1;
    srgbExpected.transferCharacteristics = 13;
    srgbExpected.matrixCoefficients = 0;
    srgbExpected.fullRange = true;

    HeaderFields mono;
    mono.monochrome = true;
    mono.highBitDepth = true;
    mono.fullRange = true;
    AV1SequenceHeader monoExpected = base;
    monoExpected.monochrome = true;
    monoExpected.bitDepth = 10;
    monoExpected.chromaSamplePosition = 0;
    monoExpected.fullRange = true;

    const std::vector<Case> cases{
        {"8-bit 4:2:0", HeaderFields{}, base},
        // Without timing info there is no decoder model flag to read: the next bit is the
        // initial display delay flag.
        {"no timing info, initial display delays, two operating points", noTiming, noTimingExpected},
        {"timing info with a decoder model per operating point", decoderModel, decoderModelExpected},
        {"reduced still picture header", reduced, reducedExpected},
        {"12-bit 4:2:2 with colour description", twelveBit422, twelveBit422Expected},
        {"sRGB in profile 1", srgb, srgbExpected},
        {"10-bit monochrome", mono, monoExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray payload = makeSequenceHeader(c.fields);
        EXPECT_EQ(AV1SequenceHeader::fromPayload(payload), c.expected);
        const QByteArray obu = AV1Obu{1, std::nullopt, payload}.lowOverheadBytes();
        EXPECT_EQ(AV1SequenceHeader::fromObuBytes(obu), c.expected);
        // Cut anywhere before the film grain flag, the header is unreadable.
        EXPECT_FALSE(AV1SequenceHeader::fromPayload(payload.left(payload.size() - 2)));
    }
    EXPECT_FALSE(AV1SequenceHeader::fromObuBytes(AV1Obu{6, std::nullopt, makeSequenceHeader({})}.lowOverheadBytes()));
}

TEST(AV1SequenceHeader, CodecConfigurationRecord)
{
    AV1SequenceHeader header;
    header.levelIndex = 13;
    header.chromaSamplePosition = 1;
    const QByteArray obu = QByteArray::fromHex("0a0b0000");
    EXPECT_EQ(header.codecConfigurationRecord(obu), QByteArray::fromHex("810d0d00") + obu);
    header.tier = 1;
    EXPECT_EQ(header.codecConfigurationRecord(obu).at(2), char(0x8d));
    header = {};
    header.profile = 2;
    header.bitDepth = 12;
    header.monochrome = true;
    EXPECT_EQ(header.codecConfigurationRecord({}), QByteArray::fromHex("81407c00"));
}

TEST(AV1FrameHeader, FindsShownKeyFrames)
{
    AV1SequenceHeader header;
    struct Case {
        std::uint8_t type;
        const char* payload;
        bool expected;
    };
    const std::vector<Case> cases{
        {6, "10", true},  // show_existing 0, key frame, shown
        {3, "10", true},
        {6, "90", false}, // show_existing_frame
        {6, "30", false}, // inter frame
        {6, "00", false}, // key frame not shown
        {6, "", false},   // too short
        {4, "10", false}, // tile group
    };
    for (const Case& c : cases)
        EXPECT_EQ(AV1FrameHeader::isShownKeyFrame(AV1Obu{c.type, std::nullopt, QByteArray::fromHex(c.payload)}, header), c.expected)
            << int(c.type) << " " << c.payload;
    header.reducedStillPictureHeader = true;
    EXPECT_TRUE(AV1FrameHeader::isShownKeyFrame(AV1Obu{6, std::nullopt, QByteArray::fromHex("90")}, header));
    EXPECT_FALSE(AV1FrameHeader::isShownKeyFrame(AV1Obu{2, std::nullopt, {}}, header));
}

TEST(AV1TemporalUnit, PutsTheSequenceHeaderInFront)
{
    const QByteArray sequenceHeader = QByteArray::fromHex("0a0b00000004");
    const QByteArray withHeader = sequenceHeader + QByteArray::fromHex("3203aabbcc");
    const QByteArray delimited = QByteArray::fromHex("1200") + QByteArray::fromHex("3203aabbcc");
    EXPECT_EQ(AV1TemporalUnit::selfContained(withHeader, sequenceHeader), withHeader);
    EXPECT_EQ(AV1TemporalUnit::selfContained(delimited, sequenceHeader), sequenceHeader + delimited);
    EXPECT_EQ(AV1TemporalUnit::selfContained({}, sequenceHeader), sequenceHeader);
    EXPECT_TRUE(AV1TemporalUnit::startsWithSequenceHeader(QByteArray::fromHex("0e80")));
    EXPECT_FALSE(AV1TemporalUnit::startsWithSequenceHeader({}));
}

namespace {

QString pixelFormat(const AV1SequenceHeader& h)
{
    QString base;
    if (h.monochrome)
        base = QStringLiteral("gray");
    else if (h.subsamplingX && h.subsamplingY)
        base = QStringLiteral("yuv420p");
    else if (h.subsamplingX)
        base = QStringLiteral("yuv422p");
    else
        base = QStringLiteral("yuv444p");
    return h.bitDepth == 8 ? base : base + QString::number(h.bitDepth) + QStringLiteral("le");
}

QString profileName(std::uint8_t profile)
{
    return profile == 0 ? QStringLiteral("Main") : profile == 1 ? QStringLiteral("High") : QStringLiteral("Professional");
}

QString primariesName(int value)
{
    static const QMap<int, QString> names{{1, "bt709"}, {2, "unknown"}, {5, "bt470bg"}, {6, "smpte170m"}, {9, "bt2020"}};
    return names.value(value, QStringLiteral("?"));
}

QString transferName(int value)
{
    static const QMap<int, QString> names{{1, "bt709"}, {2, "unknown"}, {6, "smpte170m"}, {13, "iec61966-2-1"}, {16, "smpte2084"}};
    return names.value(value, QStringLiteral("?"));
}

QString matrixName(int value)
{
    static const QMap<int, QString> names{{0, "gbr"}, {1, "bt709"}, {2, "unknown"}, {5, "bt470bg"}, {6, "smpte170m"}, {9, "bt2020nc"}};
    return names.value(value, QStringLiteral("?"));
}

QString chromaLocationName(int value)
{
    static const QMap<int, QString> names{{0, "unspecified"}, {1, "left"}, {2, "topleft"}};
    return names.value(value, QStringLiteral("?"));
}

} // namespace

// Streams from libaom and rav1e in the formats cameras and our own encoders produce: the parsed
// sequence header must describe each stream exactly as ffprobe does.
TEST(AV1SequenceHeader, MatchesFFprobeOnLibaomAndRav1eStreams)
{
    struct Case {
        const char* encoder;
        QStringList arguments;
    };
    const QStringList aom{"-c:v", "libaom-av1", "-cpu-used", "8", "-usage", "realtime"};
    const QStringList rav1e{"-c:v", "librav1e", "-speed", "10"};
    const QStringList colours{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "pc"};
    const std::vector<Case> cases{
        {"libaom-av1", aom},
        {"libaom-av1", aom + QStringList{"-aom-params", "timing-info=model"}},
        {"libaom-av1", aom + QStringList{"-aom-params", "timing-info=constant", "-pix_fmt", "yuv444p"}},
        {"libaom-av1", aom + QStringList{"-pix_fmt", "yuv420p12le"}},
        {"libaom-av1", aom + QStringList{"-pix_fmt", "gray"}},
        {"libaom-av1", aom + QStringList{"-pix_fmt", "yuv420p10le", "-chroma_sample_location", "left"} + colours},
        {"librav1e", rav1e + QStringList{"-pix_fmt", "yuv420p10le"} + colours},
        {"librav1e", rav1e + QStringList{"-pix_fmt", "yuv422p"}},
    };
    int tested = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        if (!orlentis::test::hasEncoder(QString::fromLatin1(c.encoder)))
            continue;
        ++tested;
        const QString path = orlentis::test::temporaryHome() + QStringLiteral("/clip.obu");
        ASSERT_TRUE(orlentis::test::encodeClip(path, QStringLiteral("322x242"), QStringLiteral("25"), 3, c.arguments,
                                               QStringLiteral("obu")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto obus = AV1Obu::parseLowOverhead(file.readAll());
        const auto sequenceHeaderObu = std::ranges::find_if(obus, [](const AV1Obu& obu) { return obu.type == 1; });
        ASSERT_NE(sequenceHeaderObu, obus.end());
        const auto header = AV1SequenceHeader::fromPayload(sequenceHeaderObu->payload);
        ASSERT_TRUE(header);

        const auto probe = orlentis::test::probeVideoStream(
            path, QStringLiteral("width,height,profile,level,pix_fmt,color_range,color_space,color_primaries,"
                                 "color_transfer,chroma_location"));
        EXPECT_EQ(header->maxWidth, probe.value(QStringLiteral("width")).toLongLong());
        EXPECT_EQ(header->maxHeight, probe.value(QStringLiteral("height")).toLongLong());
        EXPECT_EQ(profileName(header->profile), probe.value(QStringLiteral("profile")));
        EXPECT_EQ(header->levelIndex, probe.value(QStringLiteral("level")).toInt());
        EXPECT_EQ(pixelFormat(*header), probe.value(QStringLiteral("pix_fmt")));
        EXPECT_EQ(header->fullRange ? QStringLiteral("pc") : QStringLiteral("tv"), probe.value(QStringLiteral("color_range")));
        EXPECT_EQ(primariesName(header->colorPrimaries), probe.value(QStringLiteral("color_primaries")));
        EXPECT_EQ(transferName(header->transferCharacteristics), probe.value(QStringLiteral("color_transfer")));
        EXPECT_EQ(matrixName(header->matrixCoefficients), probe.value(QStringLiteral("color_space")));
        EXPECT_EQ(chromaLocationName(header->chromaSamplePosition), probe.value(QStringLiteral("chroma_location")));

        // The first frame of each clip is a shown key frame.
        const auto firstFrame = std::ranges::find_if(obus, [](const AV1Obu& obu) { return obu.type == 6 || obu.type == 3; });
        ASSERT_NE(firstFrame, obus.end());
        EXPECT_TRUE(AV1FrameHeader::isShownKeyFrame(*firstFrame, *header));
    }
    if (tested == 0)
        GTEST_SKIP() << "ffmpeg has neither libaom-av1 nor librav1e";
}
