#include "AudioFixtures.h"

#include "CameraAudio/LiveAudioFrameDecoder.h"
#include "Support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace orlentis {
namespace {

using test::FixtureCodec;

std::vector<LiveDecodedAudioFrame> decodeAll(LiveAudioFrameDecoder& decoder, const std::vector<LiveAudioFrame>& frames)
{
    std::vector<LiveDecodedAudioFrame> decoded;
    for (const LiveAudioFrame& frame : frames) {
        auto result = decoder.decode(frame);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().errorDescription().toStdString());
        if (result)
            decoded.insert(decoded.end(), result->begin(), result->end());
    }
    return decoded;
}

LiveAudioFormat ulawFormat(std::int64_t rate = 16000)
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::ulaw);
    format.sampleRate = rate;
    format.channels = 1;
    format.bytesPerPacket = 1;
    format.framesPerPacket = 1;
    format.bytesPerFrame = 1;
    format.bitsPerChannel = 8;
    return format;
}

TEST(AudioStreamDescriptionTest, DescribesEachCodecAndItsPacketSize)
{
    struct Case {
        LiveAudioCodec codec;
        std::int64_t bytesPerPacket, framesPerPacket, bytesPerFrame;
        AudioFormatID id;
        std::uint32_t flags;
        std::int64_t nominal;
    };
    using Kind = LiveAudioCodec::Kind;
    const std::vector<Case> cases = {
        {LiveAudioCodec::hpcm(8000), 0, 0, 0, AudioFormatID::linearPCM, 12, 1},
        {LiveAudioCodec::l16(16000), 2, 1, 2, AudioFormatID::linearPCM, 14, 1},
        {LiveAudioCodec::of(Kind::aac), 0, 1024, 0, AudioFormatID::aac, 0, 1024},
        {LiveAudioCodec::of(Kind::ulaw), 160, 0, 1, AudioFormatID::ulaw, 0, 160},
        {LiveAudioCodec::of(Kind::mpa), 0, 0, 0, AudioFormatID::mpegAudio, 0, 1},
        {LiveAudioCodec::of(Kind::amr), 0, 160, 0, AudioFormatID::amr, 0, 160},
        {LiveAudioCodec::g726(32), 0, 0, 0, AudioFormatID::none, 0, 1},
    };
    for (const Case& c : cases) {
        LiveAudioFormat format;
        format.codec = c.codec;
        format.sampleRate = 8000;
        format.bytesPerPacket = c.bytesPerPacket;
        format.framesPerPacket = c.framesPerPacket;
        format.bytesPerFrame = c.bytesPerFrame;
        const AudioStreamDescription description = AudioStreamDescription::encoded(format);
        SCOPED_TRACE(c.codec.description().toStdString());
        EXPECT_EQ(description.formatID, c.id);
        EXPECT_EQ(description.formatFlags, c.flags);
        EXPECT_EQ(description.channelsPerFrame, 1u);
        EXPECT_EQ(nominalFramesPerPacket(format), c.nominal);
    }
    LiveAudioFormat stereo;
    stereo.sampleRate = 44100;
    stereo.channels = 2;
    EXPECT_EQ(AudioStreamDescription::linearPCM(stereo),
              (AudioStreamDescription{44100, AudioFormatID::linearPCM, 12, 4, 1, 4, 2, 16}));
}

TEST(LiveAudioFrameDecoderTest, RefusesCodecsItCannotPlayAndDecodingBeforeConfiguration)
{
    LiveAudioFrameDecoder decoder;
    auto unconfigured = decoder.decode(test::pcmFrame(ulawFormat(), QByteArray(160, '\xFF')));
    ASSERT_FALSE(unconfigured);
    EXPECT_EQ(unconfigured.error().errorDescription(), "Streaming decode failed: Audio decoder is not configured");

    const std::vector<std::pair<LiveAudioCodec, QString>> cases = {
        {LiveAudioCodec::of(LiveAudioCodec::Kind::g7221), "Unsupported codec: Audio codec G.722.1 is not playable"},
        {LiveAudioCodec::g726(32), "Unsupported codec: Audio codec G.726-32 is not playable"},
        {LiveAudioCodec::unknown("opus"), "Unsupported codec: Audio codec opus is not playable"},
    };
    for (const auto& [codec, text] : cases) {
        LiveAudioFormat format = ulawFormat();
        format.codec = codec;
        auto configured = decoder.configure(format);
        ASSERT_FALSE(configured);
        EXPECT_EQ(configured.error().errorCase(), OrlentisError::Case::streamingUnsupportedCodec);
        EXPECT_EQ(configured.error().errorDescription(), text);
        EXPECT_FALSE(decoder.outputFormat());
    }
}

TEST(LiveAudioFrameDecoderTest, DecodesG711PacketsOfOneFrameEach)
{
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(ulawFormat()));
    LiveAudioFrame frame = test::pcmFrame(ulawFormat(), QByteArray(160, '\xFF')); // µ-law 0xFF is zero
    frame.presentationTime = MediaTime{4800, 16000};
    frame.receivedAt = nimbra::MonotonicClock::TimePoint(std::chrono::seconds(7));
    auto decoded = decoder.decode(frame);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    const LiveDecodedAudioFrame& pcm = decoded->front();
    EXPECT_EQ(pcm.frameCount, 160u);
    EXPECT_EQ(pcm.data, QByteArray(320, '\0'));
    EXPECT_EQ(pcm.duration, (MediaTime{160, 16000}));
    EXPECT_EQ(pcm.presentationTime, frame.presentationTime);
    EXPECT_EQ(pcm.receivedAt, frame.receivedAt);
    EXPECT_EQ(pcm.format, AudioStreamDescription::linearPCM(ulawFormat()));

    frame.samples.clear();
    EXPECT_TRUE(decoder.decode(frame)->empty());
    frame.samples = {QByteArray()};
    EXPECT_TRUE(decoder.decode(frame)->empty());
}

TEST(LiveAudioFrameDecoderTest, CapsOneCallAt65536FramesAndKeepsTheRestForTheNext)
{
    LiveAudioFormat format = ulawFormat();
    format.codec = LiveAudioCodec::hpcm(16000);
    format.bytesPerPacket = format.bytesPerFrame = 2;
    format.bitsPerChannel = 16;
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(format));
    auto first = decoder.decode(test::pcmFrame(format, QByteArray(2 * 70000, '\x01')));
    ASSERT_TRUE(first && first->size() == 1);
    EXPECT_EQ(first->front().frameCount, 65536u);
    auto second = decoder.decode(test::pcmFrame(format, QByteArray(2 * 100, '\x01')));
    ASSERT_TRUE(second && second->size() == 1);
    EXPECT_EQ(second->front().frameCount, 70000u - 65536u + 100u);
    EXPECT_EQ(second->front().data, QByteArray(2 * second->front().frameCount, '\x01'));

    // The cap can also fall between two packets of one frame: 70 AAC units hold 71680 frames.
    QTemporaryDir folder;
    const test::ToneFixture aac = test::makeToneFixture(FixtureCodec::aacADTS, folder.path());
    ASSERT_GE(aac.frames.size(), 47u);
    LiveAudioFrame bundle = aac.frames.front();
    bundle.samples.clear();
    for (int index = 0; index < 70; ++index)
        bundle.samples.push_back(aac.frames[index % 47].samples.front());
    bundle.sampleCount = 70;
    ASSERT_TRUE(decoder.configure(aac.format));
    EXPECT_EQ(decoder.decode(bundle)->front().frameCount, 65536u);
    LiveAudioFrame next = aac.frames[1];
    EXPECT_EQ(decoder.decode(next)->front().frameCount, 71680u - 65536u + 1024u);
}

TEST(LiveAudioFrameDecoderTest, FrameOfAnotherFormatReconfiguresAndAFailedRebuildLeavesItUnconfigured)
{
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(ulawFormat(16000)));
    auto decoded = decoder.decode(test::pcmFrame(ulawFormat(8000), QByteArray(80, '\xFF')));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoder.sourceFormat(), ulawFormat(8000));
    EXPECT_EQ(decoded->front().duration, (MediaTime{80, 8000}));

    LiveAudioFormat unplayable = ulawFormat();
    unplayable.codec = LiveAudioCodec::g726(24);
    EXPECT_FALSE(decoder.decode(test::pcmFrame(unplayable, QByteArray(80, 'x'))));
    EXPECT_FALSE(decoder.outputFormat());
    EXPECT_FALSE(decoder.decode(test::pcmFrame(ulawFormat(8000), QByteArray(80, '\xFF'))));
}

TEST(LiveAudioFrameDecoderTest, SplitsADTSFramesAtTheirHeaderLengthWithOrWithoutCRC)
{
    // Frame length 12 with a 7-byte header, then frame length 13 with a 9-byte (CRC) header.
    const QByteArray packet = QByteArray::fromHex("FFF1508001 9F FC 0102030405"
                                                  "FFF0508001 BF FC ABCD 06070809");
    const auto units = LiveAudioFrameDecoder::aacAccessUnits(packet);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].toByteArray(), QByteArray::fromHex("0102030405"));
    EXPECT_EQ(units[1].toByteArray(), QByteArray::fromHex("06070809"));
    EXPECT_EQ(LiveAudioFrameDecoder::aacAccessUnits(QByteArray::fromHex("2101")).front().toByteArray(),
              QByteArray::fromHex("2101"));
}

TEST(LiveAudioFrameDecoderTest, DerivesTheAacConfigurationFromTheFormat)
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::aac);
    format.sampleRate = 16000;
    format.channels = 1;
    EXPECT_EQ(LiveAudioFrameDecoder::aacAudioSpecificConfig(format), QByteArray::fromHex("1408"));
    format.adtsHeader = std::vector<std::uint8_t>{0xFF, 0xF1, 0x4C, 0x80, 0x00, 0x1F, 0xFC}; // LC 48 kHz stereo
    EXPECT_EQ(LiveAudioFrameDecoder::aacAudioSpecificConfig(format), QByteArray::fromHex("1190"));
    format.config = QByteArray::fromHex("1210");
    EXPECT_EQ(LiveAudioFrameDecoder::aacAudioSpecificConfig(format), QByteArray::fromHex("1210"));
}

TEST(LiveAudioFrameDecoderTest, DecodesRawAacUnitsDescribedOnlyByAnADTSTemplate)
{
    QTemporaryDir folder;
    test::ToneFixture fixture = test::makeToneFixture(FixtureCodec::aacRaw, folder.path());
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    LiveAudioFormat format = fixture.format;
    format.config.reset();
    format.sampleRate = 8000; // wrong on purpose: the template's rate and channels win
    format.adtsHeader = std::vector<std::uint8_t>{0xFF, 0xF1, 0x4C, 0x40, 0x00, 0x1F, 0xFC}; // LC, 48 kHz, mono
    for (LiveAudioFrame& frame : fixture.frames)
        frame.format = format;
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(format));
    const std::vector<double> signal = test::channelZero(decodeAll(decoder, fixture.frames));
    // Output stays at the format's announced rate: 48 kHz audio resampled to 8 kHz.
    EXPECT_NEAR(static_cast<double>(signal.size()) / 8000, 1.0, 0.1);
    EXPECT_NEAR(test::peakFrequency(signal, 8000), 1000, 10);
}

TEST(LiveAudioFrameDecoderTest, OpensAnAmrDecoderWhereTheBuildHasOne)
{
    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::amr);
    format.sampleRate = 8000;
    format.channels = 1;
    format.framesPerPacket = 160;
    LiveAudioFrameDecoder decoder;
    auto configured = decoder.configure(format);
    if (!configured)
        EXPECT_EQ(configured.error().errorDescription(), "Unsupported codec: Audio codec AMR is not supported by the decoder");
    else
        EXPECT_EQ(decoder.outputFormat()->sampleRate, 8000);
}

class DecoderToneTest : public ::testing::TestWithParam<FixtureCodec> {};

TEST_P(DecoderToneTest, DecodesTheToneAtItsPitchAndLevel)
{
    QTemporaryDir folder;
    const test::ToneFixture fixture = test::makeToneFixture(GetParam(), folder.path());
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(fixture.format));
    const auto decoded = decodeAll(decoder, fixture.frames);
    const std::vector<double> signal = test::channelZero(decoded);
    const double rate = static_cast<double>(fixture.format.sampleRate);
    EXPECT_NEAR(static_cast<double>(signal.size()) / rate, 1.0, 0.1);
    EXPECT_NEAR(test::peakFrequency(signal, rate), 1000, 10);
    // A half-scale sine: 20·log10(0.5/√2) = -9.03 dBFS.
    EXPECT_NEAR(test::medianBlockLevelDB(signal, rate), -9.03, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderToneTest,
                         ::testing::Values(FixtureCodec::aacADTS, FixtureCodec::aacRaw, FixtureCodec::ulaw,
                                           FixtureCodec::alaw, FixtureCodec::l16, FixtureCodec::pcm,
                                           FixtureCodec::mp2, FixtureCodec::mp3, FixtureCodec::ac3),
                         [](const auto& info) { return test::fixtureName(info.param).toStdString(); });

TEST(LiveAudioFrameDecoderTest, NeverDecodesTheCRCOfAnADTSHeaderAsAudio)
{
    QTemporaryDir folder;
    const test::ToneFixture plain = test::makeToneFixture(FixtureCodec::aacADTS, folder.path());
    ASSERT_TRUE(plain.error.isEmpty()) << plain.error.toStdString();
    test::ToneFixture protectedFrames = plain;
    for (LiveAudioFrame& frame : protectedFrames.frames) {
        QByteArray& packet = frame.samples.front();
        const int length = static_cast<int>(packet.size()) + 2;
        packet[1] = static_cast<char>(packet[1] & ~0x01); // protection_absent = 0: a CRC follows
        packet[3] = static_cast<char>((packet[3] & 0xFC) | ((length >> 11) & 0x03));
        packet[4] = static_cast<char>((length >> 3) & 0xFF);
        packet[5] = static_cast<char>((packet[5] & 0x1F) | ((length << 5) & 0xE0));
        packet.insert(7, QByteArray::fromHex("A5C3"));
    }
    LiveAudioFrameDecoder plainDecoder, protectedDecoder;
    ASSERT_TRUE(plainDecoder.configure(plain.format));
    ASSERT_TRUE(protectedDecoder.configure(protectedFrames.format));
    const auto expected = decodeAll(plainDecoder, plain.frames);
    const auto actual = decodeAll(protectedDecoder, protectedFrames.frames);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t index = 0; index < actual.size(); ++index)
        EXPECT_EQ(actual[index].data, expected[index].data) << "frame " << index;
}

TEST(LiveAudioFrameDecoderTest, PicksTheMpegAudioLayerFromEachFrameHeader)
{
    QTemporaryDir folder;
    const test::ToneFixture layer2 = test::makeToneFixture(FixtureCodec::mp2, folder.path());
    const test::ToneFixture layer3 = test::makeToneFixture(FixtureCodec::mp3, folder.path());
    ASSERT_TRUE(layer2.error.isEmpty() && layer3.error.isEmpty());
    EXPECT_EQ(LiveAudioFrameDecoder::mpegAudioLayer(layer2.frames.front().samples.front()), 2);
    EXPECT_EQ(LiveAudioFrameDecoder::mpegAudioLayer(layer3.frames.front().samples.front()), 3);
    EXPECT_EQ(LiveAudioFrameDecoder::mpegAudioLayer(QByteArray::fromHex("FFFE9000")), 1);
    EXPECT_EQ(LiveAudioFrameDecoder::mpegAudioLayer(QByteArray::fromHex("FFF99000")), 0); // layer bits 00

    // One decoder follows a stream that switches layers mid-way.
    std::vector<LiveAudioFrame> mixed(layer2.frames.begin(), layer2.frames.begin() + 20);
    mixed.insert(mixed.end(), layer3.frames.begin() + 20, layer3.frames.end());
    LiveAudioFrameDecoder decoder;
    ASSERT_TRUE(decoder.configure(layer2.format));
    const std::vector<double> signal = test::channelZero(decodeAll(decoder, mixed));
    EXPECT_NEAR(test::peakFrequency(signal, 48000), 1000, 10);
}

} // namespace
} // namespace orlentis
