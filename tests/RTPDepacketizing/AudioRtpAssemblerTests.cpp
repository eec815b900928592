#include "PeerFixtures.h"

#include "LiveStreaming/SdpDescription.h"
#include "RTPDepacketizing/AudioRtpAssembler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace orlentis;
using namespace orlentis::test;
using Kind = LiveAudioCodec::Kind;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

SdpDescription::Media audioMedia(const char* codecName, std::int64_t clockRate, std::int64_t channels,
                                 QMap<QString, QString> parameters = {}, std::int64_t payloadType = 97)
{
    SdpDescription::Media media;
    media.type = QStringLiteral("audio");
    media.payloadType = payloadType;
    if (codecName)
        media.codecName = QString::fromLatin1(codecName);
    media.clockRate = clockRate;
    media.channels = channels;
    media.formatParameters = std::move(parameters);
    return media;
}

SdpDescription::Media aacMedia(const char* config, QMap<QString, QString> more = {})
{
    more.insert(QStringLiteral("config"), QString::fromUtf8(config));
    return audioMedia("MPEG4-GENERIC", 48000, 2, more);
}

RtpPacket rtp(const QByteArray& payload, std::uint16_t sequenceNumber = 7, std::uint32_t timestamp = 1234)
{
    RtpPacket packet;
    packet.payload = payload;
    packet.sequenceNumber = sequenceNumber;
    packet.timestamp = timestamp;
    return packet;
}

const MediaTime kTime{90, 8000};
const nimbra::MonotonicClock::TimePoint kNow{std::chrono::seconds(3)};

} // namespace

TEST(AudioRtpAssemblerTests, describesPassthroughFormatsByCodec)
{
    const struct {
        const char* name;
        SdpDescription::Media media;
        LiveAudioCodec codec;
        std::int64_t sampleRate, channels, bytesPerFrame, framesPerPacket, bitsPerChannel;
        std::uint32_t flags;
        qsizetype dropped;
    } cases[] = {
        {"A-law", audioMedia("PCMA", 8000, 0), LiveAudioCodec::of(Kind::alaw), 8000, 1, 1, 1, 8, 0, 0},
        {"mu-law stereo", audioMedia("PCMU", 16000, 2), LiveAudioCodec::of(Kind::ulaw), 16000, 2, 2, 1, 8, 0, 0},
        {"L16", audioMedia("L16", 44100, 2), LiveAudioCodec::l16(44100), 44100, 2, 4, 1, 16, 6, 0},
        {"MPEG audio", audioMedia("MPA", 90000, 1), LiveAudioCodec::of(Kind::mpa), 90000, 1, 0, 1152, 0, 0, 4},
        {"AC-3", audioMedia("AC3", 48000, 2), LiveAudioCodec::of(Kind::ac3), 48000, 2, 0, 1536, 0, 0, 2},
        {"AMR", audioMedia("AMR", 8000, 1), LiveAudioCodec::of(Kind::amr), 8000, 1, 0, 160, 0, 0, 1},
        {"unrecognized", audioMedia("OPUSX", 12345, 1), LiveAudioCodec::unknown(QStringLiteral("OPUSX")), 12345, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto setup = AudioRtpAssembler::make(c.media);
        ASSERT_TRUE(setup) << c.name;
        const LiveAudioFormat& format = setup->format;
        EXPECT_EQ(format.codec, c.codec) << c.name;
        EXPECT_EQ(format.sampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(format.channels, c.channels) << c.name;
        EXPECT_EQ(format.bytesPerFrame, c.bytesPerFrame) << c.name;
        EXPECT_EQ(format.bytesPerPacket, c.bytesPerFrame) << c.name;
        EXPECT_EQ(format.framesPerPacket, c.framesPerPacket) << c.name;
        EXPECT_EQ(format.bitsPerChannel, c.bitsPerChannel) << c.name;
        EXPECT_EQ(format.formatFlags, c.flags) << c.name;
        EXPECT_EQ(setup->assembler.format(), format) << c.name;
        const auto& passthrough = std::get<PassthroughRtpAudioAssembler>(setup->assembler.assembler());
        EXPECT_EQ(passthrough.dropLeadingBytes(), c.dropped) << c.name;
    }
}

TEST(AudioRtpAssemblerTests, passesPayloadsOnAsOneRun)
{
    const auto alaw = AudioRtpAssembler::make(audioMedia("PCMA", 8000, 1))->assembler;
    const auto frame = alaw.ingest(rtp(QByteArray(160, 'a')), kTime, kNow);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->samples, std::vector<QByteArray>{QByteArray(160, 'a')});
    EXPECT_EQ(frame->sampleCount, 160);
    EXPECT_EQ(frame->duration, (MediaTime{1, 8000}));
    EXPECT_EQ(frame->presentationTime, kTime);
    EXPECT_EQ(frame->receivedAt, kNow);
    EXPECT_EQ(frame->rtpSequenceNumber, 7);
    EXPECT_EQ(frame->rtpTimestamp, 1234u);

    const auto l16 = AudioRtpAssembler::make(audioMedia("L16", 44100, 2))->assembler;
    EXPECT_EQ(l16.ingest(rtp(QByteArray(1000, 0)), kTime, kNow)->sampleCount, 250);
    EXPECT_EQ(l16.ingest(rtp(QByteArray(3, 0)), kTime, kNow)->sampleCount, 1);
    EXPECT_FALSE(l16.ingest(rtp(QByteArray()), kTime, kNow));

    // Payload-format headers go; what remains is the codec's own frames.
    const auto amr = AudioRtpAssembler::make(audioMedia("AMR", 8000, 1))->assembler;
    EXPECT_FALSE(amr.ingest(rtp(hex("F0")), kTime, kNow));
    EXPECT_EQ(amr.ingest(rtp(hex("F03C1122")), kTime, kNow)->samples[0], hex("3C1122"));
    const auto mpa = AudioRtpAssembler::make(audioMedia("MPA", 90000, 1))->assembler;
    EXPECT_FALSE(mpa.ingest(rtp(hex("00000000")), kTime, kNow));
    const auto mpaFrame = mpa.ingest(rtp(hex("00000000FFFB9064")), kTime, kNow);
    EXPECT_EQ(mpaFrame->samples[0], hex("FFFB9064"));
    EXPECT_EQ(mpaFrame->duration, (MediaTime{1152, 90000}));
    const auto ac3 = AudioRtpAssembler::make(audioMedia("AC3", 48000, 2))->assembler;
    EXPECT_EQ(ac3.ingest(rtp(hex("00010B77AABB")), kTime, kNow)->samples[0], hex("0B77AABB"));

    const auto unknown = AudioRtpAssembler::make(audioMedia("OPUSX", 12345, 1))->assembler;
    const auto unknownFrame = unknown.ingest(rtp(hex("0102")), kTime, kNow);
    EXPECT_EQ(unknownFrame->sampleCount, 1);
    EXPECT_FALSE(unknownFrame->duration.isValid());
}

TEST(AudioRtpAssemblerTests, fallsBackToRawPayloads)
{
    const auto withName = AudioRtpAssembler::rawFallback(audioMedia("MPEG4-GENERIC", 0, 0));
    EXPECT_EQ(withName.format.codec, LiveAudioCodec::unknown(QStringLiteral("MPEG4-GENERIC")));
    EXPECT_EQ(withName.format.sampleRate, 8000);
    EXPECT_EQ(withName.format.channels, 1);
    EXPECT_EQ(withName.assembler.ingest(rtp(hex("00100020AABBCCDD")), kTime, kNow)->samples[0], hex("00100020AABBCCDD"));
    const auto withoutName = AudioRtpAssembler::rawFallback(audioMedia(nullptr, 16000, 1));
    EXPECT_EQ(withoutName.format.codec, LiveAudioCodec::unknown(QStringLiteral("payload-97")));
    EXPECT_EQ(withoutName.format.sampleRate, 16000);
}

TEST(AacRtpAudioAssemblerTests, readsTheConfigurationOrRefusesIt)
{
    const auto aac = AudioRtpAssembler::make(aacMedia(" 1210\n"));
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->format.codec, LiveAudioCodec::of(Kind::aac));
    EXPECT_EQ(aac->format.profile, 2u);
    EXPECT_EQ(aac->format.sampleRate, 44100);
    EXPECT_EQ(aac->format.channels, 2);
    EXPECT_EQ(aac->format.framesPerPacket, 1024);
    EXPECT_EQ(aac->format.config, hex("1210"));
    EXPECT_EQ(aac->format.adtsHeader, (std::vector<std::uint8_t>{0xFF, 0xF1, 0x50, 0x80, 0x00, 0x1F, 0xFC}));

    EXPECT_EQ(AudioRtpAssembler::make(aacMedia("0210", {{QStringLiteral("profile"), QStringLiteral("5")}}))->format.profile, 5u);
    EXPECT_EQ(AudioRtpAssembler::make(aacMedia("0210"))->format.profile, 2u);
    // Sampling index 15 takes the clock rate; channel configuration 0 the SDP channels; 960 frames.
    const auto escaped = AudioRtpAssembler::make(aacMedia("1784"));
    EXPECT_EQ(escaped->format.sampleRate, 48000);
    EXPECT_EQ(escaped->format.channels, 2);
    EXPECT_EQ(escaped->format.framesPerPacket, 960);

    const struct {
        SdpDescription::Media media;
        const char* message;
    } refused[] = {
        {audioMedia("MPEG4-GENERIC", 48000, 1), "Unsupported codec: AAC audio track is missing fmtp config"},
        {aacMedia("121"), "Unsupported codec: AAC audio track is missing fmtp config"},
        {aacMedia("12G0"), "Unsupported codec: AAC audio track is missing fmtp config"},
        {aacMedia("1210\u0661\u0660"), "Unsupported codec: AAC audio track is missing fmtp config"}, // Arabic-Indic digits
        {aacMedia("12"), "Unsupported codec: AAC fmtp config is too short"},
        {aacMedia("1210", {{QStringLiteral("sizelength"), QStringLiteral("0")}}),
         "Unsupported codec: AAC fmtp sizelength or indexlength is out of range"},
        {aacMedia("1210", {{QStringLiteral("sizelength"), QStringLiteral("33")}}),
         "Unsupported codec: AAC fmtp sizelength or indexlength is out of range"},
        {aacMedia("1210", {{QStringLiteral("indexlength"), QStringLiteral("4000000000")}}),
         "Unsupported codec: AAC fmtp sizelength or indexlength is out of range"},
        {audioMedia(nullptr, 8000, 1, {}, 96), "Unsupported codec: No supported audio codec in SDP"},
    };
    for (const auto& c : refused) {
        SdpDescription::Media media = c.media;
        if (QByteArrayView(c.message).endsWith("SDP"))
            media.type = QStringLiteral("video"); // a section with no audio codec at all
        const auto result = AudioRtpAssembler::make(media);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().errorDescription(), QString::fromLatin1(c.message));
    }
}

TEST(AacRtpAudioAssemblerTests, splitsPacketsByTheirAuHeaders)
{
    const auto setup = AudioRtpAssembler::make(aacMedia("1190"));
    const auto& aac = setup->assembler;
    const auto one = aac.ingest(rtp(hex("00100020") + hex("A1A2A3A4")), kTime, kNow);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->samples, std::vector<QByteArray>{hex("A1A2A3A4")});
    EXPECT_EQ(one->sampleCount, 1);
    EXPECT_EQ(one->duration, (MediaTime{1024, 48000}));

    const auto two = aac.ingest(rtp(hex("0020") + hex("0010") + hex("0018") + hex("B1B2") + hex("C1C2C3")), kTime, kNow);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->samples, (std::vector<QByteArray>{hex("B1B2"), hex("C1C2C3")}));
    EXPECT_EQ(two->sampleCount, 2);

    const struct {
        const char* name;
        QByteArray payload;
    } dropped[] = {
        {"three bytes", hex("001000")},
        {"sizes beyond the data", hex("0020") + hex("0010") + hex("0020") + hex("B1B2") + hex("C1C2C3")},
        {"headers beyond the data", hex("FFFF") + hex("0010")},
        {"headers shorter than one", hex("000A") + hex("0010AABB")},
        {"size zero", hex("0010") + hex("0000") + hex("AABB")},
        {"unit too large for ADTS", hex("0010") + hex("FFF8") + QByteArray(8191, 'x')},
    };
    for (const auto& c : dropped)
        EXPECT_FALSE(aac.ingest(rtp(c.payload), kTime, kNow)) << c.name;
}

TEST(AacRtpAudioAssemblerTests, completesAdtsHeaders)
{
    const auto setup = AudioRtpAssembler::make(aacMedia("1210"));
    const auto& aac = std::get<AacRtpAudioAssembler>(setup->assembler.assembler());
    const auto sample = aac.sampleWithAdtsHeader(QByteArray(100, 'u'));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->left(7), hex("FFF150800D7FFC"));
    EXPECT_EQ(sample->mid(7), QByteArray(100, 'u'));
    EXPECT_TRUE(aac.sampleWithAdtsHeader(QByteArray(8184, 'u')));
    EXPECT_FALSE(aac.sampleWithAdtsHeader(QByteArray(8185, 'u')));
}

TEST(AudioRtpAssemblerTests, rebuildsTheAudioOfGStreamersPayloaders)
{
    QTemporaryDir folder;
    const auto path = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
    const struct {
        const char* name;
        QStringList encode;  // ffmpeg arguments after the sine input
        const char* file;
        const char* pipeline; // %1: the file
        const char* reference; // ffmpeg's -c copy of the stream, when it differs from the file
    } cases[] = {
        {"AAC", {"-c:a", "aac", "-b:a", "96k", "-use_editlist", "0"}, "a.m4a", "filesrc location=%1 ! qtdemux ! rtpmp4gpay name=pay", nullptr},
        {"G.711 mu-law", {"-ar", "8000", "-c:a", "pcm_mulaw"}, "a.wav", "filesrc location=%1 ! wavparse ! rtppcmupay name=pay",
         "a.ulaw"},
        {"MPEG audio", {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0"}, "a.mp3",
         "filesrc location=%1 ! mpegaudioparse ! rtpmpapay name=pay", nullptr},
        {"AC-3", {"-ac", "2", "-c:a", "ac3", "-b:a", "128k"}, "a.ac3", "filesrc location=%1 ! ac3parse ! rtpac3pay name=pay",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2"} + c.encode
                              + QStringList{path(c.file)}));
        QString reference = path(c.file);
        if (c.reference) {
            ASSERT_TRUE(runFfmpeg({"-i", path(c.file), "-c", "copy", "-f", "mulaw", path(c.reference)}));
            reference = path(c.reference);
        }
        const auto capture = captureRtp(QString::fromLatin1(c.pipeline).arg(path(c.file)), folder.path());
        ASSERT_TRUE(capture);
        const auto description = SdpDescription::parse(sdpFromCaps(capture->caps));
        ASSERT_TRUE(description && description->firstAudio());
        const auto setup = AudioRtpAssembler::make(*description->firstAudio());
        ASSERT_TRUE(setup) << setup.error().errorDescription().toStdString();

        std::vector<QByteArray> samples;
        for (const QByteArray& bytes : capture->packets) {
            const auto packet = RtpPacket::parse(bytes);
            ASSERT_TRUE(packet);
            const auto frame = setup->assembler.ingest(*packet, kTime, kNow);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->sampleCount, static_cast<std::int64_t>(
                setup->format.bytesPerFrame > 0 ? frame->samples[0].size() / setup->format.bytesPerFrame
                                                 : static_cast<qsizetype>(frame->samples.size())));
            samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
        }
        const std::vector<QByteArray> expected = reference.endsWith(u".ulaw") ? std::vector<QByteArray>{}
                                                                              : demuxedPackets(reference);
        if (setup->format.codec.kind == Kind::aac) {
            // One sample per access unit, each equal to ffmpeg's packet and decodable behind an ADTS header.
            ASSERT_EQ(samples.size(), expected.size());
            for (std::size_t i = 0; i < samples.size(); ++i)
                EXPECT_TRUE(samples[i] == expected[i]) << "access unit " << i;
            const auto& aac = std::get<AacRtpAudioAssembler>(setup->assembler.assembler());
            std::vector<QByteArray> adts;
            for (const QByteArray& unit : samples)
                adts.push_back(aac.sampleWithAdtsHeader(unit).value());
            EXPECT_EQ(decodedPictureCount("aac", adts), static_cast<int>(samples.size()));
        } else {
            // Runs of frames or samples: the same bytes in the same order.
            QByteArray received;
            for (const QByteArray& run : samples)
                received += run;
            QByteArray wanted;
            if (expected.empty()) {
                QFile file(reference);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                wanted = file.readAll();
            }
            for (const QByteArray& packet : expected)
                wanted += packet;
            EXPECT_EQ(received.size(), wanted.size());
            EXPECT_TRUE(received == wanted);
        }
    }
}
