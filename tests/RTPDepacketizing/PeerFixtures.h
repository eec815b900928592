#pragma once

#include "LiveStreaming/LiveVideoFormat.h"
#include "LiveStreaming/LiveVideoFrame.h"
#include "RTPDepacketizing/RtpPacket.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Media made by real peers at test time: clips from ffmpeg, RTP packets from GStreamer's
// payloaders, reference packets read back with libavformat, decoding with libavcodec.
namespace orlentis::test {

// Runs ffmpeg quietly; fails the current test with its output when it fails.
bool runFfmpeg(const QStringList& arguments);

struct RtpCapture {
    std::vector<QByteArray> packets;
    QMap<QString, QString> caps; // the payloader's caps fields: its SDP parameters
};

// Runs `pipeline`, which ends in a payloader named "pay", and collects the RTP packets it made.
std::optional<RtpCapture> captureRtp(const QString& pipeline, const QString& folder);

// An SDP description with one media section built from a payloader's caps.
QByteArray sdpFromCaps(const QMap<QString, QString>& caps);

// The packets of the first stream of a media file, as `ffmpeg -c copy` passes them on.
std::vector<QByteArray> demuxedPackets(const QString& file);

// H.264/H.265: the access unit's length-prefixed units as an Annex B byte stream, with the
// format's parameter sets in front of key frames.
QByteArray annexB(const LiveVideoFormat& format, const LiveVideoFrame& frame);

// Decodes every packet with libavcodec; the number of pictures out, or -1 when a packet is refused.
int decodedPictureCount(const char* decoderName, const std::vector<QByteArray>& packets);

// The NAL units of a length-prefixed access unit.
std::vector<QByteArray> lengthPrefixedUnits(const QByteArray& accessUnit);

struct AssembledPeerStream {
    std::vector<LiveVideoFrame> frames;
    std::vector<QByteArray> decoderInput; // each frame as Annex B, for decodedPictureCount
};

// Feeds captured packets to an H.264 or H.265 assembler, optionally with their marker bits
// cleared, and checks that every frame carries `parameterSets`. Call it inside
// ASSERT_NO_FATAL_FAILURE: a packet that does not parse ends it.
template <typename Assembler>
void assemblePeerPackets(Assembler& assembler, const RtpCapture& capture, bool dropMarkers,
                         const std::vector<QByteArray>& parameterSets, AssembledPeerStream& out)
{
    for (const QByteArray& bytes : capture.packets) {
        auto packet = RtpPacket::parse(bytes);
        ASSERT_TRUE(packet);
        if (dropMarkers)
            packet->marker = false;
        auto result = assembler.ingest(*packet, 90000);
        if (result && result->frame) {
            EXPECT_EQ(result->format->parameterSets, parameterSets);
            out.decoderInput.push_back(annexB(*result->format, *result->frame));
            out.frames.push_back(std::move(*result->frame));
        }
    }
}

} // namespace orlentis::test
