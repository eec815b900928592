#pragma once

#include "CameraAudio/LiveDecodedAudioFrame.h"
#include "LiveStreaming/LiveAudioFrame.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace orlentis::test {

// Encodes one second of a 1 kHz sine at half scale with the ffmpeg tool into `folder` and cuts it
// into the frames a camera source would deliver for that codec. Empty on failure (see `error`).
struct ToneFixture {
    LiveAudioFormat format;
    std::vector<LiveAudioFrame> frames;
    QString error;
};

enum class FixtureCodec { aacADTS, aacRaw, ulaw, alaw, l16, pcm, mp2, mp3, ac3 };

ToneFixture makeToneFixture(FixtureCodec codec, const QString& folder);
QString fixtureName(FixtureCodec codec);

// The packets of a file that libavformat can read (one element per demuxed packet).
std::vector<QByteArray> demuxedPackets(const QString& path, QString* error = nullptr);
// The frames of an ADTS stream, each with its header.
std::vector<QByteArray> adtsFrames(const QByteArray& stream);

// Mono signed 16-bit samples of all decoded frames, channel 0 only.
std::vector<double> channelZero(const std::vector<LiveDecodedAudioFrame>& frames);

// The strongest frequency between 200 and 4000 Hz (5 Hz steps) of the middle of the signal.
double peakFrequency(const std::vector<double>& signal, double sampleRate);
// The median RMS in dBFS of the 10 ms blocks that sound (above -60 dBFS) in the non-silent part;
// -200 for silence.
double medianBlockLevelDB(const std::vector<double>& signal, double sampleRate);

LiveAudioFrame pcmFrame(const LiveAudioFormat& format, const QByteArray& bytes);

} // namespace orlentis::test
