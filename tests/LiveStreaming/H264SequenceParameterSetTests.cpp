#include "LiveStreaming/H264AnnexBAssembler.h"
#include "LiveStreaming/H264SequenceParameterSet.h"

#include "BitWriter.h"
#include "MediaTools.h"
#include "Support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace orlentis;
using orlentis::test::BitWriter;

namespace {

struct SpsFields {
    int profile = 100;
    int chromaFormat = 1;
    bool frameMbsOnly = true;
    int widthInMbs = 120;
    int heightInMapUnits = 68;
    int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    enum class Vui { none, cutAfterAspectRatio, timing } vui = Vui::none;
    std::uint32_t unitsInTick = 1;
    std::uint32_t timeScale = 60;
    bool fixedFrameRate = true;
    bool scalingMatrix = false;
};

QByteArray makeSps(const SpsFields& f)
{
    BitWriter w;
    w.bits(0x67, 8).bits(f.profile, 8).bits(0, 8).bits(40, 8).ue(0);
    if (f.profile == 100 || f.profile == 122 || f.profile == 244) {
        w.ue(f.chromaFormat);
        if (f.chromaFormat == 3)
            w.bit(false);
        w.ue(0).ue(0).bit(false).bit(f.scalingMatrix);
        if (f.scalingMatrix) {
            // One 4x4 list present with deltas ending it early (next scale 0), the rest absent.
            w.bit(true).se(-8);
            for (int i = 1; i < (f.chromaFormat == 3 ? 12 : 8); ++i)
                w.bit(false);
        }
    }
    w.ue(0).ue(0).ue(4); // log2_max_frame_num, poc type 0, log2_max_poc_lsb
    w.ue(1).bit(false).ue(f.widthInMbs - 1).ue(f.heightInMapUnits - 1).bit(f.frameMbsOnly);
    if (!f.frameMbsOnly)
        w.bit(false);
    w.bit(true); // direct_8x8_inference_flag
    const bool cropping = f.cropLeft || f.cropRight || f.cropTop || f.cropBottom;
    w.bit(cropping);
    if (cropping)
        w.ue(f.cropLeft).ue(f.cropRight).ue(f.cropTop).ue(f.cropBottom);
    w.bit(f.vui != SpsFields::Vui::none);
    if (f.vui == SpsFields::Vui::cutAfterAspectRatio) {
        w.bit(true).bits(1, 8); // aspect ratio 1:1, then the data ends
        return w.bytes();
    }
    if (f.vui == SpsFields::Vui::timing) {
        w.bit(false).bit(false).bit(false).bit(false); // aspect, overscan, signal type, chroma loc
        w.bit(true).bits(f.unitsInTick, 32).bits(f.timeScale, 32).bit(f.fixedFrameRate);
        w.bit(false).bit(false).bit(false).bit(false); // hrd flags, pic_struct, restrictions
    }
    return orlentis::test::withEmulationPrevention(w.trailing().bytes());
}

} // namespace

TEST(H264SequenceParameterSet, ReadsSizeCroppingAndFrameRate)
{
    struct Case {
        const char* name;
        SpsFields fields;
        std::int64_t width;
        std::int64_t height;
        std::optional<double> frameRate;
    };
    SpsFields hd;
    hd.cropBottom = 4;
    SpsFields high422;
    high422.profile = 122;
    high422.chromaFormat = 2;
    high422.widthInMbs = 40;
    high422.heightInMapUnits = 23;
    high422.cropBottom = 8;
    SpsFields interlaced;
    interlaced.profile = 77;
    interlaced.frameMbsOnly = false;
    interlaced.heightInMapUnits = 34;
    interlaced.cropBottom = 2;
    SpsFields timed = hd;
    timed.vui = SpsFields::Vui::timing;
    SpsFields zeroTick = timed;
    zeroTick.unitsInTick = 0;
    SpsFields cut = hd;
    cut.vui = SpsFields::Vui::cutAfterAspectRatio;
    SpsFields matrix444 = timed;
    matrix444.profile = 244;
    matrix444.chromaFormat = 3;
    matrix444.scalingMatrix = true;
    matrix444.cropLeft = 3;
    SpsFields cropAll = hd;
    cropAll.cropBottom = 544;

    const std::vector<Case> cases{
        {"1920x1088 with bottom crop 4 in 4:2:0 frames", hd, 1920, 1080, std::nullopt},
        {"4:2:2 removes 8 rows for a bottom crop of 8", high422, 640, 360, std::nullopt},
        {"field coding doubles the map units and the crop unit", interlaced, 1920, 1080, std::nullopt},
        {"VUI timing of 1 / 60 gives 30 frames per second", timed, 1920, 1080, 30.0},
        {"a zero tick gives no frame rate", zeroTick, 1920, 1080, std::nullopt},
        {"a VUI cut off after the aspect ratio still gives the size", cut, 1920, 1080, std::nullopt},
        {"4:4:4 with a scaling list crops in single samples", matrix444, 1917, 1084, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sps = H264SequenceParameterSet::parse(makeSps(c.fields));
        ASSERT_TRUE(sps.has_value());
        EXPECT_EQ(sps->profile, c.fields.profile);
        EXPECT_EQ(sps->level, 40);
        EXPECT_EQ(sps->width, c.width);
        EXPECT_EQ(sps->height, c.height);
        EXPECT_EQ(sps->frameRate, c.frameRate);
        EXPECT_EQ(sps->fixedFrameRate, c.frameRate.has_value());
    }
    EXPECT_FALSE(H264SequenceParameterSet::parse(makeSps(cropAll))) << "cropped below 1 x 1";
}

TEST(H264SequenceParameterSet, RejectsShortOrForeignUnits)
{
    const QByteArray sps = makeSps(SpsFields{});
    EXPECT_FALSE(H264SequenceParameterSet::parse(sps.left(4)));
    QByteArray pps = sps;
    pps[0] = 0x68;
    EXPECT_FALSE(H264SequenceParameterSet::parse(pps));
    for (qsizetype length = 5; length < 9; ++length)
        EXPECT_FALSE(H264SequenceParameterSet::parse(sps.left(length))) << "cut to " << length;
}

TEST(H264SequenceParameterSet, RemovesEmulationPrevention)
{
    EXPECT_EQ(H264SequenceParameterSet::rawByteSequencePayload(QByteArray::fromHex("6700000301")),
              QByteArray::fromHex("67000001"));
    // The byte after a removed 0x03 is kept even when it is 0x03 itself.
    EXPECT_EQ(H264SequenceParameterSet::rawByteSequencePayload(QByteArray::fromHex("0000030300000300")),
              QByteArray::fromHex("000003000000"));
}

namespace {

std::int64_t profileIdc(const QString& name)
{
    static const QMap<QString, std::int64_t> profiles{
        {QStringLiteral("Constrained Baseline"), 66}, {QStringLiteral("Baseline"), 66}, {QStringLiteral("Main"), 77},
        {QStringLiteral("High"), 100}, {QStringLiteral("High 10"), 110}, {QStringLiteral("High 4:2:2"), 122},
        {QStringLiteral("High 4:4:4 Predictive"), 244}};
    return profiles.value(name, -1);
}

double rate(const QString& fraction)
{
    const auto parts = fraction.split(u'/');
    return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : 0;
}

} // namespace

// Streams from x264 with the profiles, chroma formats, croppings, frame rates and B-frames cameras
// use, one with HRD parameters; every field must equal what ffprobe reads.
TEST(H264SequenceParameterSet, MatchesFFprobeOnX264Streams)
{
    if (!orlentis::test::hasEncoder(QStringLiteral("libx264")))
        GTEST_SKIP() << "ffmpeg has no libx264 encoder";
    struct Case {
        const char* size;
        const char* rate;
        QStringList arguments;
    };
    const std::vector<Case> cases{
        {"1920x1080", "25", {"-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p"}},
        {"320x240", "30000/1001", {"-c:v", "libx264", "-profile:v", "baseline"}},
        {"640x360", "15", {"-c:v", "libx264", "-profile:v", "high422", "-pix_fmt", "yuv422p"}},
        {"642x362", "30", {"-c:v", "libx264", "-profile:v", "high444", "-pix_fmt", "yuv444p", "-x264-params", "cqm=jvt"}},
        {"704x576", "25", {"-c:v", "libx264", "-profile:v", "main", "-flags", "+ildct+ilme", "-x264-params", "tff=1"}},
        {"1280x720", "60", {"-c:v", "libx264", "-profile:v", "high10", "-pix_fmt", "yuv420p10le"}},
        {"320x240", "25", {"-c:v", "libx264", "-bf", "1"}},
        {"320x240", "25", {"-c:v", "libx264", "-b:v", "1M", "-maxrate", "1M", "-bufsize", "2M", "-x264-params", "nal-hrd=cbr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " " + c.size);
        const QString path = orlentis::test::temporaryHome() + QStringLiteral("/clip.h264");
        ASSERT_TRUE(orlentis::test::encodeClip(path, QString::fromLatin1(c.size), QString::fromLatin1(c.rate), 3,
                                               c.arguments, QStringLiteral("h264")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        H264AnnexBAssembler assembler;
        assembler.append(file.readAll());
        assembler.flush();
        ASSERT_TRUE(assembler.sequenceParameterSet());
        const auto sps = H264SequenceParameterSet::parse(*assembler.sequenceParameterSet());
        ASSERT_TRUE(sps);

        const auto probe = orlentis::test::probeVideoStream(path, QStringLiteral("width,height,profile,level,r_frame_rate,has_b_frames"));
        EXPECT_EQ(sps->width, probe.value(QStringLiteral("width")).toLongLong());
        EXPECT_EQ(sps->height, probe.value(QStringLiteral("height")).toLongLong());
        EXPECT_EQ(sps->profile, profileIdc(probe.value(QStringLiteral("profile"))));
        EXPECT_EQ(sps->level, probe.value(QStringLiteral("level")).toLongLong());
        ASSERT_TRUE(sps->frameRate);
        // x264 declares field rate timing for interlaced streams; ffprobe reports the frame rate.
        const double probed = rate(probe.value(QStringLiteral("r_frame_rate")));
        EXPECT_TRUE(std::abs(*sps->frameRate - probed) < 1e-6 || std::abs(*sps->frameRate - 2 * probed) < 1e-6)
            << *sps->frameRate << " vs " << probed;
        // The reorder depth: whether a decoder holds a key frame back.
        ASSERT_TRUE(sps->reorderedFrames) << "x264 writes the bitstream restriction";
        EXPECT_EQ(*sps->reorderedFrames, probe.value(QStringLiteral("has_b_frames")).toInt());
    }
}
