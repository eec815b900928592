#include "VideoFixtures.h"

#include <QProcess>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdlib>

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

std::optional<QString> makeQuadrantClip(const QString& folder, const ClipSpec& spec)
{
    const auto& colours = spec.grey ? kGreyQuadrants : kColourQuadrants;
    const auto name = [](QRgb rgb) { return QStringLiteral("0x%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')); };
    const int w = spec.width / 2, h = spec.height / 2;
    const QString source = QStringLiteral("color=c=%1:s=%2x%3:r=10:d=%4,format=rgb24,"
                                          "drawbox=x=%5:y=0:w=%5:h=%6:color=%7:t=fill,"
                                          "drawbox=x=0:y=%6:w=%5:h=%6:color=%8:t=fill,"
                                          "drawbox=x=%5:y=%6:w=%5:h=%6:color=%9:t=fill,"
                                          "scale=out_color_matrix=bt709:out_range=tv,format=")
                               .arg(name(colours[0]))
                               .arg(spec.width)
                               .arg(spec.height)
                               .arg(spec.seconds)
                               .arg(w)
                               .arg(h)
                               .arg(name(colours[1]), name(colours[2]), name(colours[3]))
        + spec.pixelFormat;
    const QString path = folder + u'/' + spec.name + QStringLiteral(".mp4");
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    arguments += spec.encoder;
    arguments += {QStringLiteral("-colorspace"), QStringLiteral("bt709"), QStringLiteral("-color_primaries"),
                  QStringLiteral("bt709"), QStringLiteral("-color_trc"), QStringLiteral("bt709"),
                  QStringLiteral("-color_range"), QStringLiteral("tv"), path};
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed for " << spec.name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return path;
}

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

std::array<QRgb, 4> quadrantColours(const QImage& image)
{
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace orlentis::test
