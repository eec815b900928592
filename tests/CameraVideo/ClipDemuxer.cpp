#include "ClipDemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orlentis::test {

namespace {

// Reads the parameter sets out of an "avcC" or "hvcC" record; bounds-checked, empty when malformed.
std::vector<QByteArray> parameterSetsFromRecord(LiveVideoCodec codec, const QByteArray& record)
{
    std::vector<QByteArray> sets;
    qsizetype at = 0;
    const auto byte = [&](qsizetype i) { return i < record.size() ? int(quint8(record[i])) : -1; };
    const auto readUnit = [&]() -> bool {
        const int high = byte(at), low = byte(at + 1);
        if (high < 0 || low < 0)
            return false;
        const qsizetype length = (high << 8) | low;
        at += 2;
        if (at + length > record.size())
            return false;
        sets.push_back(record.mid(at, length));
        at += length;
        return true;
    };
    if (codec == LiveVideoCodec::h264) {
        at = 5;
        const int spsCount = byte(at++) & 0x1F;
        for (int i = 0; i < spsCount; ++i)
            if (!readUnit())
                return {};
        const int ppsCount = byte(at++);
        for (int i = 0; i < ppsCount; ++i)
            if (!readUnit())
                return {};
        return sets;
    }
    at = 22;
    const int arrays = byte(at++);
    for (int i = 0; i < arrays; ++i) {
        ++at; // NAL unit type
        const int count = (byte(at) << 8) | byte(at + 1);
        at += 2;
        for (int j = 0; j < count; ++j)
            if (!readUnit())
                return {};
    }
    return sets;
}

} // namespace

std::optional<DemuxedClip> demux(const QString& path)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<DemuxedClip> clip;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVCodecParameters* parameters = input->streams[index]->codecpar;
            const QByteArray record(reinterpret_cast<const char*>(parameters->extradata), parameters->extradata_size);
            DemuxedClip result;
            switch (parameters->codec_id) {
            case AV_CODEC_ID_H264:
                result.format.codec = LiveVideoCodec::h264;
                result.format.parameterSets = parameterSetsFromRecord(LiveVideoCodec::h264, record);
                break;
            case AV_CODEC_ID_HEVC:
                result.format.codec = LiveVideoCodec::h265;
                result.format.parameterSets = parameterSetsFromRecord(LiveVideoCodec::h265, record);
                break;
            case AV_CODEC_ID_AV1:
                result.format.codec = LiveVideoCodec::av1;
                // The "av1C" record's configuration OBUs start with the sequence header.
                result.format.parameterSets = {record.mid(4)};
                break;
            default:
                break;
            }
            result.format.dimensions = LiveVideoDimensions{double(parameters->width), double(parameters->height)};
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(input, packet) >= 0) {
                if (packet->stream_index == index) {
                    LiveVideoFrame frame;
                    frame.codec = result.format.codec;
                    frame.accessUnit = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
                    frame.isKeyFrame = packet->flags & AV_PKT_FLAG_KEY;
                    frame.presentationTime = MediaTime{packet->pts, 90000};
                    result.frames.push_back(std::move(frame));
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            clip = std::move(result);
        }
    }
    avformat_close_input(&input);
    return clip;
}

} // namespace orlentis::test
