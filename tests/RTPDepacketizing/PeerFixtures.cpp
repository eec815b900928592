#include "PeerFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orlentis::test {

bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << process.readAll().toStdString();
        return false;
    }
    return true;
}

std::optional<RtpCapture> captureRtp(const QString& pipeline, const QString& folder)
{
    const QString output = QDir(folder).filePath(QStringLiteral("rtp.bin"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's interpreter: another python3 earlier on the PATH may lack gi.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/RTPDepacketizing/rtp_capture.py"), pipeline, output});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        ADD_FAILURE() << "GStreamer capture failed: " << process.readAll().toStdString();
        return std::nullopt;
    }
    QFile packets(output);
    QFile caps(output + QStringLiteral(".caps"));
    if (!packets.open(QIODevice::ReadOnly) || !caps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no capture written";
        return std::nullopt;
    }
    RtpCapture capture;
    const QByteArray data = packets.readAll();
    for (qsizetype offset = 0; offset + 4 <= data.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + offset);
        const qsizetype size = qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3];
        capture.packets.push_back(data.mid(offset + 4, size));
        offset += 4 + size;
    }
    for (const QByteArray& line : caps.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            capture.caps.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return capture;
}

QByteArray sdpFromCaps(const QMap<QString, QString>& caps)
{
    static const QStringList notFormatParameters = {
        QStringLiteral("media"), QStringLiteral("clock-rate"), QStringLiteral("encoding-name"),
        QStringLiteral("encoding-params"), QStringLiteral("payload"), QStringLiteral("ssrc"),
        QStringLiteral("timestamp-offset"), QStringLiteral("seqnum-offset"), QStringLiteral("a-framerate")};
    const QString payload = caps.value(QStringLiteral("payload"));
    QString rtpmap = caps.value(QStringLiteral("encoding-name")) + u'/' + caps.value(QStringLiteral("clock-rate"));
    if (caps.contains(QStringLiteral("encoding-params")))
        rtpmap += u'/' + caps.value(QStringLiteral("encoding-params"));
    QStringList parameters;
    for (auto it = caps.begin(); it != caps.end(); ++it)
        if (!notFormatParameters.contains(it.key()))
            parameters.append(it.key() + u'=' + it.value());
    QString sdp = QStringLiteral("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=peer\r\nt=0 0\r\n");
    sdp += QStringLiteral("m=%1 0 RTP/AVP %2\r\n").arg(caps.value(QStringLiteral("media")), payload);
    sdp += QStringLiteral("a=rtpmap:%1 %2\r\n").arg(payload, rtpmap);
    if (!parameters.isEmpty())
        sdp += QStringLiteral("a=fmtp:%1 %2\r\n").arg(payload, parameters.join(u';'));
    sdp += QStringLiteral("a=control:track1\r\n");
    return sdp.toUtf8();
}

std::vector<QByteArray> demuxedPackets(const QString& file)
{
    std::vector<QByteArray> packets;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(file).constData(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        return packets;
    }
    avformat_find_stream_info(context, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == 0)
            packets.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return packets;
}

std::vector<QByteArray> lengthPrefixedUnits(const QByteArray& accessUnit)
{
    std::vector<QByteArray> units;
    for (qsizetype offset = 0; offset + 4 <= accessUnit.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(accessUnit.constData() + offset);
        const qsizetype size = qsizetype(p[0]) << 24 | qsizetype(p[1]) << 16 | qsizetype(p[2]) << 8 | p[3];
        units.push_back(accessUnit.mid(offset + 4, size));
        offset += 4 + size;
    }
    return units;
}

QByteArray annexB(const LiveVideoFormat& format, const LiveVideoFrame& frame)
{
    static const QByteArray startCode("\x00\x00\x00\x01", 4);
    QByteArray stream;
    if (frame.isKeyFrame)
        for (const QByteArray& set : format.parameterSets)
            stream += startCode + set;
    for (const QByteArray& unit : lengthPrefixedUnits(frame.accessUnit))
        stream += startCode + unit;
    return stream;
}

int decodedPictureCount(const char* decoderName, const std::vector<QByteArray>& packets)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
    if (!codec) {
        ADD_FAILURE() << "no decoder " << decoderName;
        return -1;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->err_recognition = AV_EF_EXPLODE; // a damaged unit must fail, not be concealed
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    int pictures = 0;
    bool refused = false;
    const auto drain = [&] {
        while (avcodec_receive_frame(context, picture) == 0) {
            ++pictures;
            if (picture->decode_error_flags)
                refused = true;
        }
    };
    for (const QByteArray& data : packets) {
        av_new_packet(packet, static_cast<int>(data.size()));
        std::memcpy(packet->data, data.constData(), static_cast<std::size_t>(data.size()));
        if (avcodec_send_packet(context, packet) < 0)
            refused = true;
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return refused ? -1 : pictures;
}

} // namespace orlentis::test
