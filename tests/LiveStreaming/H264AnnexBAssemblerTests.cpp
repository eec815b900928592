#include "LiveStreaming/H264AnnexBAssembler.h"

#include "MediaTools.h"
#include "Support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QByteArray kSps = QByteArray::fromHex("6742001eab40");
const QByteArray kPps = QByteArray::fromHex("68ce3c80");
const QByteArray kIdr = QByteArray::fromHex("65888480");      // first slice of a picture
const QByteArray kIdrPart = QByteArray::fromHex("65088411"); // a further slice of the same picture
const QByteArray kP = QByteArray::fromHex("419a0044");
const QByteArray kAud = QByteArray::fromHex("09f0");
const QByteArray kSei = QByteArray::fromHex("060501ff");
const QByteArray kForbidden = QByteArray::fromHex("e5888480");

QByteArray startCode3() { return QByteArray::fromHex("000001"); }
QByteArray startCode4() { return QByteArray::fromHex("00000001"); }

struct Unit {
    std::vector<QByteArray> nals;
    bool key = false;
    bool operator==(const Unit&) const = default;
};

void PrintTo(const Unit& unit, std::ostream* os)
{
    *os << (unit.key ? "key[" : "[");
    for (const QByteArray& nal : unit.nals)
        *os << nal.toHex().constData() << ' ';
    *os << ']';
}

std::vector<Unit> units(const std::vector<H264AnnexBAssembler::AccessUnit>& accessUnits)
{
    std::vector<Unit> result;
    for (const auto& unit : accessUnits)
        result.push_back({unit.nals, unit.isKeyFrame});
    return result;
}

std::vector<Unit> assemble(const QByteArray& stream, qsizetype pieceSize, std::int64_t& discarded)
{
    H264AnnexBAssembler assembler;
    std::vector<Unit> result;
    for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
        for (auto& unit : units(assembler.append(QByteArrayView(stream).sliced(at, std::min(pieceSize, stream.size() - at)))))
            result.push_back(std::move(unit));
    }
    for (auto& unit : units(assembler.flush()))
        result.push_back(std::move(unit));
    discarded = assembler.discardedBytes();
    return result;
}

} // namespace

TEST(H264AnnexBAssembler, CutsStreamsIntoAccessUnits)
{
    const auto sc3 = startCode3();
    const auto sc4 = startCode4();
    struct Case {
        const char* name;
        QByteArray stream;
        std::vector<Unit> expected;
        std::int64_t discarded;
    };
    const std::vector<Case> cases{
        {"bytes before the first start code are discarded", QByteArray::fromHex("abcdef") + sc3 + kSps + sc3 + kPps + sc3 + kIdr,
         {{{kSps, kPps, kIdr}, true}}, 3},
        {"a four-byte start code at the start is not discarded", sc4 + kSps + sc4 + kPps + sc4 + kIdr,
         {{{kSps, kPps, kIdr}, true}}, 0},
        {"trailing zeros of a unit belong to the start code", sc4 + kP + QByteArray(3, '\0') + sc3 + kP,
         {{{kP}, false}, {{kP}, false}}, 0},
        {"an IDR without in-band sets gets the latest ones; a P frame never does",
         sc4 + kSps + sc4 + kPps + sc4 + kIdr + sc4 + kP + sc4 + kIdr,
         {{{kSps, kPps, kIdr}, true}, {{kP}, false}, {{kSps, kPps, kIdr}, true}}, 0},
        {"a further slice of the same picture stays in the unit", sc4 + kP + sc3 + kIdr + sc3 + kIdrPart + sc3 + kP,
         {{{kP}, false}, {{kIdr, kIdrPart}, true}, {{kP}, false}}, 0},
        {"a delimiter closes the unit and is dropped uncounted", sc4 + kAud + sc4 + kP + sc4 + kAud + sc4 + kSei + sc4 + kP,
         {{{kP}, false}, {{kSei, kP}, false}}, 0},
        {"units with the forbidden bit are dropped and counted", sc4 + kP + sc4 + kForbidden + sc4 + kP,
         {{{kP}, false}, {{kP}, false}}, kForbidden.size()},
        {"no start code at all", QByteArray::fromHex("0102030405"), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, in pieces of one byte (start codes split across calls), and in odd pieces.
        for (qsizetype pieceSize : {c.stream.size(), qsizetype(1), qsizetype(5)}) {
            std::int64_t discarded = 0;
            EXPECT_EQ(assemble(c.stream, std::max<qsizetype>(pieceSize, 1), discarded), c.expected) << "pieces of " << pieceSize;
            EXPECT_EQ(discarded, c.discarded) << "pieces of " << pieceSize;
        }
    }
}

TEST(H264AnnexBAssembler, FlushClosesThePictureOnce)
{
    H264AnnexBAssembler assembler;
    EXPECT_TRUE(assembler.append(startCode4() + kSps + startCode4() + kPps + startCode4() + kIdr).empty());
    const auto first = assembler.flush();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].isKeyFrame);
    EXPECT_EQ(first[0].sequenceParameterSet, kSps);
    EXPECT_EQ(first[0].pictureParameterSet, kPps);
    EXPECT_TRUE(assembler.flush().empty());
    EXPECT_EQ(assembler.sequenceParameterSet(), kSps) << "parameter sets survive a flush";
}

TEST(H264AnnexBAssembler, AvccDataPrefixesEachUnitWithItsLength)
{
    H264AnnexBAssembler::AccessUnit unit;
    unit.nals = {kP, kIdrPart};
    unit.sequenceParameterSet = kSps;
    EXPECT_EQ(unit.avccData(), QByteArray::fromHex("00000004") + kP + QByteArray::fromHex("00000004") + kIdrPart);
}

TEST(H264AnnexBAssembler, BoundsWhatItHolds)
{
    // The 257th unit (the IDR) of one access unit overflows it: all of it is thrown away and counted.
    H264AnnexBAssembler assembler;
    QByteArray stream = startCode4() + kP;
    for (int i = 0; i < 256; ++i)
        stream += startCode3() + kSei.left(3) + char(0x80);
    stream += startCode3() + kIdr + startCode3() + kP;
    const auto closed = assembler.append(stream);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].nals.size(), 1u); // the P slice before the SEI run
    EXPECT_EQ(assembler.discardedBytes(), 256 * 4 + kIdr.size());

    // A stream that never brings a start code keeps at most the buffer bound.
    H264AnnexBAssembler unsynchronized;
    const QByteArray noise(1024 * 1024, '\x55');
    for (int i = 0; i < 9; ++i)
        unsynchronized.append(noise);
    EXPECT_EQ(unsynchronized.discardedBytes(), 9 * noise.size());
}

namespace {

std::vector<bool> probeKeyFlags(const QString& path)
{
    std::vector<bool> flags;
    const auto output = orlentis::test::runTool(QStringLiteral("ffprobe"),
                                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=flags"),
                                                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!output)
        return flags;
    for (const QByteArray& line : output->split('\n')) {
        if (!line.trimmed().isEmpty())
            flags.push_back(line.startsWith('K'));
    }
    return flags;
}

} // namespace

// x264 streams with B-frames, delimiters and periodic IDRs, fed in uneven pieces: one access unit
// per packet ffprobe sees, with the same key-frame flags, and every key unit carrying its sets.
TEST(H264AnnexBAssembler, MatchesFFprobePacketsOnX264Streams)
{
    if (!orlentis::test::hasEncoder(QStringLiteral("libx264")))
        GTEST_SKIP() << "ffmpeg has no libx264 encoder";
    const std::vector<QStringList> encoders{
        {"-c:v", "libx264", "-g", "12", "-bf", "2"},
        {"-c:v", "libx264", "-g", "8", "-x264-params", "aud=1:slices=4"},
        {"-c:v", "libx264", "-profile:v", "baseline", "-g", "30", "-x264-params", "repeat-headers=1"},
    };
    for (const QStringList& arguments : encoders) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const QString path = orlentis::test::temporaryHome() + QStringLiteral("/clip.h264");
        ASSERT_TRUE(orlentis::test::encodeClip(path, QStringLiteral("640x360"), QStringLiteral("25"), 40, arguments,
                                               QStringLiteral("h264")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stream = file.readAll();

        H264AnnexBAssembler assembler;
        std::vector<H264AnnexBAssembler::AccessUnit> accessUnits;
        std::uint32_t seed = 7;
        for (qsizetype at = 0; at < stream.size();) {
            seed = seed * 1103515245u + 12345u;
            const qsizetype piece = 1 + (seed >> 16) % 3000;
            for (auto& unit : assembler.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at))))
                accessUnits.push_back(std::move(unit));
            at += piece;
        }
        for (auto& unit : assembler.flush())
            accessUnits.push_back(std::move(unit));

        const std::vector<bool> probed = probeKeyFlags(path);
        ASSERT_EQ(accessUnits.size(), probed.size());
        for (std::size_t i = 0; i < probed.size(); ++i) {
            EXPECT_EQ(accessUnits[i].isKeyFrame, probed[i]) << "access unit " << i;
            if (accessUnits[i].isKeyFrame) {
                EXPECT_EQ(accessUnits[i].nals.front()[0] & 0x1F, 7) << "key unit " << i << " starts with its SPS";
            }
        }
        EXPECT_EQ(assembler.discardedBytes(), 0);
    }
}

// A 4 MiB slice arriving in 64-byte pieces, as a camera's TCP stream delivers it. The search for
// the next start code resumes where the previous piece ended; rescanning the open unit on every
// piece would take hours here.
TEST(H264AnnexBAssembler, LargeUnitsInSmallPiecesArriveWhole)
{
    QByteArray slice = kIdr;
    slice.append(QByteArray(4 * 1024 * 1024, '\x5a'));
    const QByteArray stream = startCode4() + slice + startCode4() + kP + startCode4() + kP;
    H264AnnexBAssembler assembler;
    std::vector<H264AnnexBAssembler::AccessUnit> closed;
    for (qsizetype at = 0; at < stream.size(); at += 64) {
        for (auto& unit : assembler.append(QByteArrayView(stream).sliced(at, std::min<qsizetype>(64, stream.size() - at))))
            closed.push_back(std::move(unit));
    }
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(closed[0].nals.size(), 1u);
    EXPECT_EQ(closed[0].nals[0], slice);
    EXPECT_EQ(assembler.flush().size(), 2u);
}
