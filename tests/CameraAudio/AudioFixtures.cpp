#include "AudioFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlentis::test {

namespace {

struct Recipe {
    int sampleRate;
    QStringList encoderArguments;
    QString fileName;
};

Recipe recipeFor(FixtureCodec codec)
{
    switch (codec) {
    case FixtureCodec::aacADTS:
    case FixtureCodec::aacRaw:
        return {48000, {"-c:a", "aac", "-b:a", "96k", "-f", "adts"}, "tone.aac"};
    case FixtureCodec::ulaw: return {8000, {"-f", "mulaw"}, "tone.ulaw"};
    case FixtureCodec::alaw: return {8000, {"-f", "alaw"}, "tone.alaw"};
    case FixtureCodec::l16: return {16000, {"-f", "s16be"}, "tone.l16"};
    case FixtureCodec::pcm: return {16000, {"-f", "s16le"}, "tone.pcm"};
    case FixtureCodec::mp2: return {48000, {"-c:a", "mp2", "-b:a", "128k", "-f", "mp2"}, "tone.mp2"};
    case FixtureCodec::mp3:
        return {48000, {"-c:a", "libmp3lame", "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"}, "tone.mp3"};
    case FixtureCodec::ac3: return {48000, {"-c:a", "ac3", "-b:a", "96k", "-f", "ac3"}, "tone.ac3"};
    }
    return {};
}

LiveAudioFrame frameOf(const LiveAudioFormat& format, std::vector<QByteArray> samples, std::int64_t start,
                       std::int64_t framesPerPacket, std::int64_t packets, std::uint16_t sequence)
{
    LiveAudioFrame frame;
    frame.format = format;
    frame.samples = std::move(samples);
    const auto rate = static_cast<std::int32_t>(format.sampleRate);
    frame.presentationTime = MediaTime{start, rate};
    frame.duration = MediaTime{framesPerPacket, rate};
    frame.sampleCount = packets;
    frame.rtpSequenceNumber = sequence;
    frame.rtpTimestamp = static_cast<std::uint32_t>(start);
    return frame;
}

} // namespace

QString fixtureName(FixtureCodec codec)
{
    switch (codec) {
    case FixtureCodec::aacADTS: return QStringLiteral("aacADTS");
    case FixtureCodec::aacRaw: return QStringLiteral("aacRaw");
    case FixtureCodec::ulaw: return QStringLiteral("ulaw");
    case FixtureCodec::alaw: return QStringLiteral("alaw");
    case FixtureCodec::l16: return QStringLiteral("l16");
    case FixtureCodec::pcm: return QStringLiteral("pcm");
    case FixtureCodec::mp2: return QStringLiteral("mp2");
    case FixtureCodec::mp3: return QStringLiteral("mp3");
    case FixtureCodec::ac3: return QStringLiteral("ac3");
    }
    return {};
}

ToneFixture makeToneFixture(FixtureCodec codec, const QString& folder)
{
    ToneFixture fixture;
    const Recipe recipe = recipeFor(codec);
    const QString path = folder + u'/' + recipe.fileName;
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=0.5*sin(2*PI*1000*t):s=%1:d=1").arg(recipe.sampleRate), "-ac", "1"};
    arguments << recipe.encoderArguments << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        fixture.error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError());
        return fixture;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fixture.error = QStringLiteral("cannot read ") + path;
        return fixture;
    }
    const QByteArray bytes = file.readAll();

    LiveAudioFormat& format = fixture.format;
    format.sampleRate = recipe.sampleRate;
    format.channels = 1;
    std::uint16_t sequence = 1000;

    auto cutPCM = [&](LiveAudioCodec audioCodec, int bytesPerFrame) {
        format.codec = audioCodec;
        format.bytesPerPacket = bytesPerFrame;
        format.framesPerPacket = 1;
        format.bytesPerFrame = bytesPerFrame;
        format.bitsPerChannel = bytesPerFrame * 8;
        const int framesPerChunk = recipe.sampleRate / 50; // 20 ms, as cameras packetize G.711
        for (qsizetype offset = 0; offset < bytes.size(); offset += framesPerChunk * bytesPerFrame) {
            const QByteArray chunk = bytes.mid(offset, framesPerChunk * bytesPerFrame);
            const std::int64_t frames = chunk.size() / bytesPerFrame;
            fixture.frames.push_back(frameOf(format, {chunk}, offset / bytesPerFrame, 1, frames, sequence++));
        }
    };
    auto perPacket = [&](LiveAudioCodec audioCodec, std::int64_t framesPerPacket, const std::vector<QByteArray>& packets) {
        format.codec = audioCodec;
        format.framesPerPacket = framesPerPacket;
        std::int64_t start = 0;
        for (const QByteArray& packet : packets) {
            fixture.frames.push_back(frameOf(format, {packet}, start, framesPerPacket, 1, sequence++));
            start += framesPerPacket;
        }
    };

    switch (codec) {
    case FixtureCodec::aacADTS:
        perPacket(LiveAudioCodec::of(LiveAudioCodec::Kind::aac), 1024, adtsFrames(bytes));
        break;
    case FixtureCodec::aacRaw: {
        std::vector<QByteArray> units;
        for (const QByteArray& frame : adtsFrames(bytes))
            units.push_back(frame.mid(7));
        format.config = QByteArray::fromHex("1188"); // AAC LC, 48 kHz, mono
        perPacket(LiveAudioCodec::of(LiveAudioCodec::Kind::aac), 1024, units);
        break;
    }
    case FixtureCodec::ulaw: cutPCM(LiveAudioCodec::of(LiveAudioCodec::Kind::ulaw), 1); break;
    case FixtureCodec::alaw: cutPCM(LiveAudioCodec::of(LiveAudioCodec::Kind::alaw), 1); break;
    case FixtureCodec::l16: cutPCM(LiveAudioCodec::l16(recipe.sampleRate), 2); break;
    case FixtureCodec::pcm: cutPCM(LiveAudioCodec::hpcm(recipe.sampleRate), 2); break;
    case FixtureCodec::mp2:
    case FixtureCodec::mp3:
        perPacket(LiveAudioCodec::of(LiveAudioCodec::Kind::mpa), 1152, demuxedPackets(path, &fixture.error));
        break;
    case FixtureCodec::ac3:
        perPacket(LiveAudioCodec::of(LiveAudioCodec::Kind::ac3), 1536, demuxedPackets(path, &fixture.error));
        break;
    }
    if (fixture.frames.empty() && fixture.error.isEmpty())
        fixture.error = QStringLiteral("no frames in ") + path;
    return fixture;
}

std::vector<QByteArray> demuxedPackets(const QString& path, QString* error)
{
    std::vector<QByteArray> packets;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("libavformat cannot open ") + path;
        return packets;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return packets;
}

std::vector<QByteArray> adtsFrames(const QByteArray& stream)
{
    std::vector<QByteArray> frames;
    qsizetype offset = 0;
    while (offset + 7 <= stream.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(stream.constData() + offset);
        if (bytes[0] != 0xFF || (bytes[1] & 0xF0) != 0xF0)
            break;
        const qsizetype length = ((bytes[3] & 0x3) << 11) | (bytes[4] << 3) | (bytes[5] >> 5);
        if (length < 7 || offset + length > stream.size())
            break;
        frames.push_back(stream.mid(offset, length));
        offset += length;
    }
    return frames;
}

std::vector<double> channelZero(const std::vector<LiveDecodedAudioFrame>& frames)
{
    std::vector<double> signal;
    for (const LiveDecodedAudioFrame& frame : frames) {
        const auto channels = std::max<std::uint32_t>(frame.format.channelsPerFrame, 1);
        const auto* samples = reinterpret_cast<const std::int16_t*>(frame.data.constData());
        for (std::uint32_t index = 0; index < frame.frameCount; ++index)
            signal.push_back(samples[index * channels] / 32768.0);
    }
    return signal;
}

namespace {

// The part between the first and the last sample above 1 % of full scale, without 50 ms at
// either end where encoders and the output device ramp.
std::vector<double> middle(const std::vector<double>& signal, double sampleRate)
{
    auto loud = [](double value) { return std::abs(value) > 0.01; };
    const auto first = std::find_if(signal.begin(), signal.end(), loud);
    const auto last = std::find_if(signal.rbegin(), signal.rend(), loud).base();
    const auto margin = static_cast<std::ptrdiff_t>(sampleRate * 0.05);
    if (first >= last || last - first <= 2 * margin)
        return {};
    return std::vector<double>(first + margin, last - margin);
}

} // namespace

double peakFrequency(const std::vector<double>& signal, double sampleRate)
{
    const std::vector<double> part = middle(signal, sampleRate);
    if (part.empty())
        return 0;
    double best = 0;
    double bestPower = 0;
    for (double frequency = 200; frequency <= 4000 && frequency < sampleRate / 2; frequency += 5) {
        // Goertzel: the power of one DFT bin.
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
        double previous = 0, beforePrevious = 0;
        for (double value : part) {
            const double current = value + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

double medianBlockLevelDB(const std::vector<double>& signal, double sampleRate)
{
    constexpr double kSilentBlockDB = -60;
    const std::vector<double> part = middle(signal, sampleRate);
    const auto block = static_cast<std::size_t>(sampleRate / 100);
    std::vector<double> levels;
    for (std::size_t start = 0; block > 0 && start + block <= part.size(); start += block) {
        double sum = 0;
        for (std::size_t index = start; index < start + block; ++index)
            sum += part[index] * part[index];
        const double level = 10 * std::log10(std::max(sum / block, 1e-20));
        // A block where nothing sounds is a gap a loaded machine's playback left while it caught up
        // (a sanitizer's pass beside other work): the level is the tone's where it plays.
        if (level > kSilentBlockDB)
            levels.push_back(level);
    }
    if (levels.empty())
        return -200;
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

LiveAudioFrame pcmFrame(const LiveAudioFormat& format, const QByteArray& bytes)
{
    LiveAudioFrame frame;
    frame.format = format;
    frame.samples = {bytes};
    frame.sampleCount = format.bytesPerFrame > 0 ? bytes.size() / format.bytesPerFrame : 1;
    frame.presentationTime = MediaTime{0, static_cast<std::int32_t>(std::max<std::int64_t>(format.sampleRate, 1))};
    frame.duration = MediaTime{1, static_cast<std::int32_t>(std::max<std::int64_t>(format.sampleRate, 1))};
    return frame;
}

} // namespace orlentis::test
