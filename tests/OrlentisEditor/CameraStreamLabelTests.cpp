#include "OrlentisEditor/CameraStreamOption.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace orlentis;

namespace {

struct CodecCase {
    std::optional<QString> name;
    std::optional<QString> video;
    QString audio;
};

CameraStreamOption option()
{
    CameraStreamOption value;
    value.id = QStringLiteral("p1");
    value.title = QStringLiteral("Main");
    return value;
}

CameraStreamProbeResult probeWithVideo(double width, double height, std::optional<LiveAudioFormat> audio = std::nullopt)
{
    CameraStreamProbeResult result;
    LiveVideoFormat format;
    format.codec = LiveVideoCodec::h265;
    format.dimensions = LiveVideoDimensions{width, height};
    result.videoFormat = format;
    result.audioFormat = std::move(audio);
    return result;
}

LiveAudioFormat audioFormat(LiveAudioCodec codec, std::int64_t rate, std::int64_t channels)
{
    LiveAudioFormat format;
    format.codec = codec;
    format.sampleRate = rate;
    format.channels = channels;
    return format;
}

} // namespace

TEST(CameraStreamLabelTests, CodecNamesMapWholeUpperCasedNamesOnly)
{
    const std::vector<CodecCase> cases{
        {std::nullopt, std::nullopt, QStringLiteral("Audio")},
        {QStringLiteral(""), std::nullopt, QStringLiteral("Audio")},
        {QStringLiteral("  "), std::nullopt, QStringLiteral("Audio")},
        {QStringLiteral(" h264 "), QStringLiteral("H.264"), QStringLiteral("H264")},
        {QStringLiteral("hevc"), QStringLiteral("H.265"), QStringLiteral("HEVC")},
        {QStringLiteral("H265\n"), QStringLiteral("H.265"), QStringLiteral("H265")},
        {QStringLiteral("av1"), QStringLiteral("AV1"), QStringLiteral("AV1")},
        {QStringLiteral("Mjpeg"), QStringLiteral("MJPEG"), QStringLiteral("MJPEG")},
        {QStringLiteral("jpeg"), QStringLiteral("MJPEG"), QStringLiteral("JPEG")},
        {QStringLiteral("mpv4-es"), QStringLiteral("MPEG-4"), QStringLiteral("MPV4-ES")},
        {QStringLiteral("mp4v-es"), QStringLiteral("MP4V-ES"), QStringLiteral("MP4V-ES")},
        {QStringLiteral("pcmu"), QStringLiteral("PCMU"), QStringLiteral("PCMU")},
        {QStringLiteral("g711"), QStringLiteral("G711"), QStringLiteral("G.711")},
        {QStringLiteral("G726"), QStringLiteral("G726"), QStringLiteral("G.726")},
        {QStringLiteral("mp4a-latm"), QStringLiteral("MP4A-LATM"), QStringLiteral("AAC")},
        {QStringLiteral("aac"), QStringLiteral("AAC"), QStringLiteral("AAC")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(CameraStreamOption::videoCodecLabel(item.name), item.video);
        EXPECT_EQ(CameraStreamOption::audioCodecLabel(item.name), item.audio);
    }
}

TEST(CameraStreamLabelTests, RatesAndOrdinals)
{
    const std::vector<std::pair<std::int64_t, QString>> bitrates{
        {-5, QStringLiteral("-5 kbps")},     {0, QStringLiteral("0 kbps")},        {999, QStringLiteral("999 kbps")},
        {1000, QStringLiteral("1 Mbps")},    {1250, QStringLiteral("1.2 Mbps")},   {1350, QStringLiteral("1.4 Mbps")},
        {1500, QStringLiteral("1.5 Mbps")},  {1999, QStringLiteral("2.0 Mbps")},   {2000, QStringLiteral("2 Mbps")},
        {4096, QStringLiteral("4.1 Mbps")},  {12000, QStringLiteral("12 Mbps")},
    };
    for (const auto& [kbps, text] : bitrates)
        EXPECT_EQ(CameraStreamOption::bitrateLabel(kbps), text) << kbps;
    const std::vector<std::pair<std::int64_t, QString>> rates{
        {48000, QStringLiteral("48 kHz")}, {44100, QStringLiteral("44.1 kHz")}, {11025, QStringLiteral("11.0 kHz")},
        {500, QStringLiteral("0.5 kHz")},  {0, QStringLiteral("0 kHz")},        {8000, QStringLiteral("8 kHz")},
    };
    for (const auto& [hertz, text] : rates)
        EXPECT_EQ(CameraStreamOption::sampleRateLabel(hertz), text) << hertz;
    const std::vector<std::pair<std::int64_t, QString>> ordinals{
        {1, QStringLiteral("1st")}, {2, QStringLiteral("2nd")}, {3, QStringLiteral("3rd")},
        {4, QStringLiteral("4th")}, {11, QStringLiteral("11th")}, {22, QStringLiteral("22nd")},
    };
    for (const auto& [number, text] : ordinals)
        EXPECT_EQ(CameraStreamOption::ordinalLabel(number), text) << number;
}

// The application sets the C library's locale from the environment; the decimal separator of
// the one-decimal labels must stay a full stop.
TEST(CameraStreamLabelTests, OneDecimalLabelsKeepTheFullStopUnderACommaLocale)
{
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const QString bitrate = CameraStreamOption::bitrateLabel(1250);
    const QString rate = CameraStreamOption::sampleRateLabel(44100);
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(bitrate, QStringLiteral("1.2 Mbps"));
    EXPECT_EQ(rate, QStringLiteral("44.1 kHz"));
}

TEST(CameraStreamLabelTests, VideoSummaryPrefersWhatTheProbeReceived)
{
    CameraStreamOption value = option();
    EXPECT_EQ(value.videoSummary(std::nullopt), std::nullopt);

    value.codec = QStringLiteral("H.264");
    value.videoProfile = QStringLiteral("Main");
    value.width = 1920;
    value.height = 1080;
    value.frameRate = 25;
    value.bitrateKbps = 4000;
    EXPECT_EQ(value.videoSummary(std::nullopt), QStringLiteral("H.264 Main \u00B7 1920\u00D71080 \u00B7 25 fps \u00B7 4 Mbps"));
    // The probe's codec and size; frame rate and bit rate stay the advertised ones.
    EXPECT_EQ(value.videoSummary(probeWithVideo(640.7, 360)),
              QStringLiteral("H.265 Main \u00B7 640\u00D7360 \u00B7 25 fps \u00B7 4 Mbps"));
    // A probed size of zero falls back to the advertised size.
    EXPECT_EQ(value.videoSummary(probeWithVideo(0, 360)),
              QStringLiteral("H.265 Main \u00B7 1920\u00D71080 \u00B7 25 fps \u00B7 4 Mbps"));
    // A failed probe (no video) leaves the advertised values.
    CameraStreamProbeResult failed;
    failed.error = QStringLiteral("Timed out");
    EXPECT_EQ(value.videoSummary(failed), value.videoSummary(std::nullopt));

    CameraStreamOption profileOnly = option();
    profileOnly.videoProfile = QStringLiteral("High");
    profileOnly.width = 640;
    EXPECT_EQ(profileOnly.videoSummary(failed), std::nullopt);
    profileOnly.frameRate = 15;
    EXPECT_EQ(profileOnly.videoSummary(std::nullopt), QStringLiteral("15 fps"));
}

TEST(CameraStreamLabelTests, AudioSummaryHasThreeOutcomes)
{
    using Audio = CameraStreamOption::AudioSummary;
    CameraStreamOption value = option();
    EXPECT_EQ(value.audioSummary(std::nullopt), std::nullopt);
    // A probe that received video decides, even against a source that describes no audio.
    EXPECT_EQ(value.audioSummary(probeWithVideo(640, 360)), Audio::noAudio());
    EXPECT_EQ(value.audioSummary(probeWithVideo(640, 360, audioFormat(LiveAudioCodec::of(LiveAudioCodec::Kind::aac), 16000, 2))),
              (Audio{false, QStringLiteral("AAC \u00B7 16 kHz \u00B7 Stereo")}));
    EXPECT_EQ(value.audioSummary(probeWithVideo(640, 360, audioFormat(LiveAudioCodec::of(LiveAudioCodec::Kind::ulaw), 8000, 1))),
              (Audio{false, QStringLiteral("G.711 mu-law \u00B7 8 kHz")}));

    value.audioAdvertised = true;
    EXPECT_EQ(value.audioSummary(std::nullopt), Audio::noAudio());
    value.audio = CameraStreamOption::Audio{QStringLiteral("AAC"), 16000, 64};
    EXPECT_EQ(value.audioSummary(std::nullopt), (Audio{false, QStringLiteral("AAC \u00B7 16 kHz \u00B7 64 kbps")}));
    CameraStreamProbeResult failed;
    failed.error = QStringLiteral("Refused");
    EXPECT_EQ(value.audioSummary(failed), value.audioSummary(std::nullopt));
    value.audio = CameraStreamOption::Audio{QStringLiteral("Microphone"), std::nullopt, std::nullopt};
    EXPECT_EQ(value.audioSummary(std::nullopt), (Audio{false, QStringLiteral("Microphone")}));
}

TEST(CameraStreamLabelTests, EncodingAndAccessibilitySummaries)
{
    CameraStreamOption value = option();
    EXPECT_EQ(value.encodingSummary(), std::nullopt);
    EXPECT_EQ(value.accessibilitySummary(), QString());
    value.encodingInterval = 1;
    value.govLength = 0;
    EXPECT_EQ(value.encodingSummary(), std::nullopt);
    value.govLength = 1;
    EXPECT_EQ(value.encodingSummary(), QStringLiteral("Keyframe every 1 frames"));
    value.govLength = 50;
    value.encodingInterval = 2;
    EXPECT_EQ(value.encodingSummary(), QStringLiteral("Keyframe every 50 frames \u00B7 Codes every 2nd frame"));

    value.audioAdvertised = true;
    EXPECT_EQ(value.accessibilitySummary(), QStringLiteral("No audio"));
    value.codec = QStringLiteral("H.264");
    value.width = 1280;
    value.height = 720;
    value.unavailableReason = QStringLiteral("RTSP is off for this quality in UniFi Protect");
    EXPECT_EQ(value.accessibilitySummary(),
              QStringLiteral("H.264 \u00B7 1280\u00D7720, No audio, RTSP is off for this quality in UniFi Protect"));
}
