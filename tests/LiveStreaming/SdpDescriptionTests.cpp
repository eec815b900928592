#include "LiveStreaming/SdpControlURL.h"
#include "LiveStreaming/SdpDescription.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

SdpDescription parse(const char* text)
{
    auto description = SdpDescription::parse(QByteArray(text));
    EXPECT_TRUE(description.has_value());
    return description.value_or(SdpDescription{});
}

// As a typical IP camera sends it, with CR LF line ends.
constexpr const char* kCameraSdp =
    "v=0\r\n"
    "o=- 1 1 IN IP4 192.168.1.20\r\n"
    "s=Media Presentation\r\n"
    "a=control:*\r\n"
    "t=0 0\r\n"
    "m=video 0 RTP/AVP 96 97\r\n"
    "a=rtpmap:96 h264/90000\r\n"
    "a=rtpmap:97 H265/90000\r\n"
    "a=fmtp:96 packetization-mode=1; Profile-Level-Id=640028; "
    "sprop-parameter-sets=Z2QAKKwrQDwBE/LAtwEBAQI=,%%%%,aO4xsg==\r\n"
    "a=fmtp:97 sprop-vps=QAEMAf//\r\n"
    "a=control:trackID=1\r\n"
    "m=audio 0 RTP/SAVP 98\r\n"
    "a=rtpmap:98 mpeg4-generic/16000/2\r\n"
    "a=fmtp:98 streamtype=5; mode=AAC-hbr; config=1410; SizeLength=13\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz\r\n"
    "a=control:trackID=2\r\n";

} // namespace

TEST(SdpDescription, ParsesACameraDescription)
{
    const SdpDescription sdp = parse(kCameraSdp);
    ASSERT_EQ(sdp.media.size(), 2u);
    EXPECT_EQ(sdp.sessionControl, QStringLiteral("*"));

    const auto* video = sdp.firstVideo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->payloadType, 96); // the first format; 97's attributes change nothing
    EXPECT_EQ(video->codecName, QStringLiteral("H264"));
    EXPECT_EQ(video->videoCodec(), LiveVideoCodec::h264);
    EXPECT_EQ(video->clockRate, 90000);
    EXPECT_EQ(video->control, QStringLiteral("trackID=1"));
    EXPECT_EQ(video->formatParameters.value(QStringLiteral("profile-level-id")), QStringLiteral("640028"));
    EXPECT_FALSE(video->formatParameters.contains(QStringLiteral("sprop-vps")));
    // The undecodable middle piece is skipped; the padded pieces keep their "=".
    const auto sets = video->parameterSets(LiveVideoCodec::h264);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].toBase64(), QByteArray("Z2QAKKwrQDwBE/LAtwEBAQI="));
    EXPECT_EQ(sets[1], QByteArray::fromHex("68ee31b2"));
    EXPECT_TRUE(video->parameterSets(LiveVideoCodec::av1).empty());

    const auto* audio = sdp.firstAudio();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->audioCodec(), LiveAudioCodec::of(LiveAudioCodec::Kind::aac));
    EXPECT_EQ(audio->clockRate, 16000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->transportProtocol, QStringLiteral("RTP/SAVP"));
    EXPECT_EQ(audio->formatParameters.value(QStringLiteral("sizelength")), QStringLiteral("13"));
    EXPECT_EQ(audio->cryptoAttributes,
              QStringList{QStringLiteral("1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz")});

    // LF-only and other line separators parse the same.
    QByteArray lfOnly(kCameraSdp);
    lfOnly.replace("\r\n", "\n");
    EXPECT_EQ(SdpDescription::parse(lfOnly).value(), sdp);
    QByteArray unicodeBreaks(kCameraSdp);
    unicodeBreaks.replace("\r\n", "\xE2\x80\xA8");
    EXPECT_EQ(SdpDescription::parse(unicodeBreaks).value(), sdp);
}

TEST(SdpDescription, RejectsBodiesThatAreNotUtf8)
{
    const auto result = SdpDescription::parse(QByteArray("v=0\r\nm=video 0 RTP/AVP \xff\xfe 96\r\n"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), OrlentisError::networkInvalidResponse().code());
}

TEST(SdpDescription, MediaLinesAndBoundsOnPeerNumbers)
{
    struct Case {
        const char* name;
        const char* text;
        std::size_t sections;
        std::int64_t clockRate;
        std::int64_t channels;
    };
    const std::vector<Case> cases{
        {"three pieces make no section", "m=video 0 RTP/AVP\na=control:x\n", 0, 0, 0},
        {"non-numeric format makes no section", "m=video 0 RTP/AVP abc\n", 0, 0, 0},
        {"payload type above 127 makes no section", "m=video 0 RTP/AVP 128\n", 0, 0, 0},
        {"negative payload type makes no section", "m=audio 0 RTP/AVP -1\n", 0, 0, 0},
        {"clock rate 0 keeps the default", "m=audio 0 RTP/AVP 96\na=rtpmap:96 L16/0/1\n", 1, 8000, 1},
        {"clock rate beyond 2^31-1 keeps the default", "m=audio 0 RTP/AVP 96\na=rtpmap:96 L16/2147483648\n", 1, 8000, 1},
        {"largest clock rate is taken", "m=audio 0 RTP/AVP 96\na=rtpmap:96 L16/2147483647/8\n", 1, 2147483647, 8},
        {"channel count 0 leaves 1", "m=audio 0 RTP/AVP 96\na=rtpmap:96 L16/48000/0\n", 1, 48000, 1},
        {"channel count above 8 leaves 1", "m=audio 0 RTP/AVP 96\na=rtpmap:96 L16/48000/9\n", 1, 48000, 1},
        {"rtpmap before any media line changes nothing", "a=rtpmap:96 L16/48000/2\nm=audio 0 RTP/AVP 96\n", 1, 8000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SdpDescription sdp = parse(c.text);
        ASSERT_EQ(sdp.media.size(), c.sections);
        if (c.sections == 0)
            continue;
        EXPECT_EQ(sdp.media[0].clockRate, c.clockRate);
        EXPECT_EQ(sdp.media[0].channels, c.channels);
    }
    // A refused section keeps its attributes: PLAY must not go to its address.
    const SdpDescription refused = parse("a=control:*\nm=video 0 RTP/AVP 300\na=control:refused\n"
                                         "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:x\nm=video 0 RTP/AVP 96\na=control:ok\n");
    EXPECT_EQ(refused.sessionControl, QStringLiteral("*"));
    EXPECT_TRUE(refused.sessionCryptoAttributes.isEmpty());
    ASSERT_EQ(refused.media.size(), 1u);
    EXPECT_EQ(refused.media[0].control, QStringLiteral("ok"));
    EXPECT_EQ(parse("m=video 0 RTP/AVP\na=control:x\n").sessionControl, std::nullopt);
}

TEST(SdpDescription, CodecsFromNamesAndStaticPayloadTypes)
{
    struct Case {
        const char* text;
        std::optional<LiveAudioCodec> audio;
        std::optional<LiveVideoCodec> video;
        std::int64_t clockRate;
    };
    using K = LiveAudioCodec::Kind;
    const std::vector<Case> cases{
        {"m=audio 0 RTP/AVP 8\n", LiveAudioCodec::of(K::alaw), std::nullopt, 8000},
        {"m=audio 0 RTP/AVP 0\n", LiveAudioCodec::of(K::ulaw), std::nullopt, 8000},
        {"m=audio 0 RTP/AVP 11\n", LiveAudioCodec::unknown(QStringLiteral("payload-11")), std::nullopt, 44100},
        {"m=audio 0 RTP/AVP 14\n", LiveAudioCodec::of(K::mpa), std::nullopt, 90000},
        {"m=audio 0 RTP/AVP 97\na=rtpmap:97 G726-32/8000\n", LiveAudioCodec::g726(32), std::nullopt, 8000},
        {"m=audio 0 RTP/AVP 97\na=rtpmap:97 pcm/16000\n", LiveAudioCodec::hpcm(16000), std::nullopt, 16000},
        {"m=audio 0 RTP/AVP 97\na=rtpmap:97 opus/48000/2\n", LiveAudioCodec::unknown(QStringLiteral("OPUS")), std::nullopt, 48000},
        {"m=video 0 RTP/AVP 96\n", std::nullopt, std::nullopt, 90000},
        {"m=video 0 RTP/AVP 96\na=rtpmap:96 HEVC/90000\n", LiveAudioCodec::unknown(QStringLiteral("HEVC")), LiveVideoCodec::h265, 90000},
        {"m=video 0 RTP/AVP 96\na=rtpmap:96 AV1/90000\n", LiveAudioCodec::unknown(QStringLiteral("AV1")), LiveVideoCodec::av1, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SdpDescription sdp = parse(c.text);
        ASSERT_EQ(sdp.media.size(), 1u);
        EXPECT_EQ(sdp.media[0].audioCodec(), c.audio);
        EXPECT_EQ(sdp.media[0].videoCodec(), c.video);
        EXPECT_EQ(sdp.media[0].clockRate, c.clockRate);
    }
}

TEST(SdpDescription, FormatParametersAndH265Sets)
{
    const SdpDescription sdp = parse("m=video 0 RTP/AVP 96\n"
                                     "a=fmtp:96  Sprop-VPS = QAEMAf//; sprop-sps=QgEB,QgEB; =x; novalue; sprop-pps=RAHA8vA8kAA=\n");
    ASSERT_EQ(sdp.media.size(), 1u);
    const auto& parameters = sdp.media[0].formatParameters;
    EXPECT_EQ(parameters.value(QStringLiteral("sprop-vps")), QStringLiteral("QAEMAf//"));
    EXPECT_EQ(parameters.value(QStringLiteral("sprop-pps")), QStringLiteral("RAHA8vA8kAA="));
    EXPECT_FALSE(parameters.contains(QStringLiteral("novalue")));
    // The H.265 values are not split at commas: "QgEB,QgEB" is not Base64 and is skipped.
    const auto sets = sdp.media[0].parameterSets(LiveVideoCodec::h265);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], QByteArray::fromHex("40010c01ffff"));
    EXPECT_EQ(sets[1], QByteArray::fromHex("4401c0f2f03c9000"));
}

TEST(SdpControlURL, ResolvesControlsIntoRequestURIs)
{
    struct Case {
        std::optional<QString> control;
        std::optional<QString> contentBase;
        QString stream;
        QString expected;
    };
    const QString stream = QStringLiteral("rtsp://cam.local:8554/live/main");
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, stream, stream},
        {QStringLiteral("*"), QStringLiteral("rtsp://cam.local:8554/live/main/"), stream, QStringLiteral("rtsp://cam.local:8554/live/main/")},
        {QStringLiteral("*"), std::nullopt, stream, stream},
        {QString(), std::nullopt, stream, stream},
        {QStringLiteral("trackID=1"), QStringLiteral("rtsp://cam.local:8554/live/main/"), stream,
         QStringLiteral("rtsp://cam.local:8554/live/main/trackID=1")},
        // A base without a trailing "/" gets one before a relative control.
        {QStringLiteral("trackID=1"), std::nullopt, stream, QStringLiteral("rtsp://cam.local:8554/live/main/trackID=1")},
        // A control starting with "/" resolves against scheme://host:port.
        {QStringLiteral("/media/track2"), QStringLiteral("rtsp://cam.local:8554/live/main/"), stream,
         QStringLiteral("rtsp://cam.local:8554/media/track2")},
        {QStringLiteral("RTSP://10.0.0.2/abs"), std::nullopt, stream, QStringLiteral("RTSP://10.0.0.2/abs")},
        {QStringLiteral("rtsps://10.0.0.2/abs"), QStringLiteral("rtsp://x/"), stream, QStringLiteral("rtsps://10.0.0.2/abs")},
        // Escapes stay as the camera wrote them.
        {QStringLiteral("track%201"), std::nullopt, QStringLiteral("rtsp://cam/a%2Fb"), QStringLiteral("rtsp://cam/a%2Fb/track%201")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(SdpControlURL::resolveResource(c.control, c.contentBase, c.stream).value(), c.expected);
    }
}

TEST(SdpControlURL, RefusesResourcesThatWouldBreakTheRequestLine)
{
    for (const QString& control : {QStringLiteral("track 1"), QStringLiteral("a\r\nCSeq: 9"), QStringLiteral("a\nb")}) {
        const auto resolved = SdpControlURL::resolveResource(control, std::nullopt, QStringLiteral("rtsp://cam/live"));
        EXPECT_FALSE(resolved.has_value()) << control.toStdString();
    }
    nimbra::UrlComponents url = *nimbra::UrlComponents::parse(QStringLiteral("rtsp://cam/live"));
    url.percentEncodedPath = QStringLiteral("/live stream");
    EXPECT_FALSE(SdpControlURL::resourceString(url).has_value());
}

TEST(SdpControlURL, ResourceStringKeepsEscapesAndDropsCredentials)
{
    struct Case {
        QString url;
        QString expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("rtsp://admin:secret@cam.local:8554"), QStringLiteral("rtsp://cam.local:8554/")},
        {QStringLiteral("rtsp://cam.local/Streaming/Channels/101?transportmode=unicast&profile=Profile_1#frag"),
         QStringLiteral("rtsp://cam.local/Streaming/Channels/101?transportmode=unicast&profile=Profile_1")},
        {QStringLiteral("rtsp://cam.local/live%2Fmain%20hd?"), QStringLiteral("rtsp://cam.local/live%2Fmain%20hd")},
        {QStringLiteral("rtsp://[fe80::1]:554/a"), QStringLiteral("rtsp://[fe80::1]:554/a")},
    };
    for (const Case& c : cases) {
        const auto url = nimbra::UrlComponents::parse(c.url);
        ASSERT_TRUE(url) << c.url.toStdString();
        EXPECT_EQ(SdpControlURL::resourceString(*url).value(), c.expected);
    }
}

TEST(SdpControlURL, ResolveFallsBackToTheStreamURL)
{
    const auto stream = *nimbra::UrlComponents::parse(QStringLiteral("rtsp://user:pw@cam.local/live"));
    EXPECT_EQ(SdpControlURL::resolve(QStringLiteral("trackID=2"), std::nullopt, stream).toString(),
              QStringLiteral("rtsp://cam.local/live/trackID=2"));
    EXPECT_EQ(SdpControlURL::resolve(QStringLiteral("bad^char"), std::nullopt, stream), stream);
    EXPECT_EQ(SdpControlURL::resolve(QStringLiteral("track 2"), std::nullopt, stream), stream);
}
