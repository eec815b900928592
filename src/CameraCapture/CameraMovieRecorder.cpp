#include "CameraCapture/CameraMovieRecorder.h"

#include "CameraAudio/LiveAudioFrameDecoder.h"
#include "CameraCapture/AvformatLibrary.h"
#include "CameraCapture/RecordingSample.h"
#include "CameraVideo/VideoPictureLimits.h"
#include "CameraVideo/VideoSnapshotEncoder.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orlentis {

namespace {

using namespace std::chrono_literals;

const QString kKeepUpReason = QStringLiteral("Recording stopped because the device could not keep up.");
const QString kReorderedAudio = QStringLiteral("The camera sent invalid or reordered audio timestamps.");

QString avErrorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

bool copyExtradata(AVCodecParameters* parameters, const QByteArray& bytes)
{
    parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(std::size_t(bytes.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata)
        return false;
    std::memcpy(parameters->extradata, bytes.constData(), std::size_t(bytes.size()));
    parameters->extradata_size = int(bytes.size());
    return true;
}

AVPacket* packetOf(const QByteArray& data)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet)
        return nullptr;
    if (av_new_packet(packet, int(data.size())) < 0) {
        av_packet_free(&packet);
        return nullptr;
    }
    std::memcpy(packet->data, data.constData(), std::size_t(data.size()));
    return packet;
}

// The encoder's rate for a camera's: the same when the encoder takes it, else the next it takes.
int encoderRate(const AVCodec* codec, std::int64_t rate)
{
    if (!codec->supported_samplerates)
        return int(rate);
    int best = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == rate)
            return *r;
        if (*r > rate && (best == 0 || *r < best))
            best = *r;
    }
    if (best != 0)
        return best;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
        best = std::max(best, *r);
    return best;
}

bool isRecordableAudio(const LiveAudioFormat& format)
{
    using Kind = LiveAudioCodec::Kind;
    switch (format.codec.kind) {
    case Kind::hpcm: case Kind::l16: case Kind::aac: case Kind::ac3: case Kind::alaw: case Kind::ulaw:
    case Kind::mpa: case Kind::mp2: case Kind::amr:
        return format.sampleRate >= 1 && format.sampleRate <= INT32_MAX && (format.channels == 1 || format.channels == 2);
    case Kind::g726: case Kind::g7221: case Kind::unknown:
        return false;
    }
    return false;
}

// The picture size, from the first key frame when the stream did not announce it: the MP4 muxer
// needs it in the track header. The decoder caps what a parameter set may claim.
std::optional<std::pair<int, int>> decodedSize(const AVCodecParameters* video, const QByteArray& keyFrame)
{
    const AVCodec* codec = avcodec_find_decoder(video->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = packetOf(keyFrame);
    AVFrame* picture = av_frame_alloc();
    std::optional<std::pair<int, int>> size;
    if (context && packet && picture && avcodec_parameters_to_context(context, video) >= 0) {
        context->thread_count = 1;
        context->max_pixels = VideoPictureLimits::kMaximumPixels;
        packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_open2(context, codec, nullptr) >= 0 && avcodec_send_packet(context, packet) >= 0
            && avcodec_send_packet(context, nullptr) >= 0 && avcodec_receive_frame(context, picture) >= 0
            && picture->width > 0 && picture->height > 0)
            size = std::pair{picture->width, picture->height};
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return size;
}

} // namespace

// The libavformat side: the MP4 muxer with its two streams, and the AAC encoder for audio that
// arrives in another codec.
struct CameraMovieRecorder::Muxer {
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    std::int32_t videoTimescale = 90000;
    std::int32_t audioTimescale = 0;
    bool headerWritten = false;

    AVCodecContext* encoder = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    std::int64_t fifoStart = 0; // encoder ticks of the first sample in the fifo
    bool anchored = false;

    std::int64_t lastAudioPts = INT64_MIN;
    std::deque<AVPacket*> heldAudio; // waits until written video covers it

    ~Muxer()
    {
        for (AVPacket* packet : heldAudio)
            av_packet_free(&packet);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&encoder);
        closeFile();
        if (format)
            AvformatLibrary::shared()->freeContext(format);
    }

    void closeFile()
    {
        if (format && format->pb)
            AvformatLibrary::shared()->closeIO(&format->pb);
    }

    int hold(AVPacket* packet)
    {
        if (packet->pts <= lastAudioPts) {
            av_packet_free(&packet);
            return -1;
        }
        lastAudioPts = packet->pts;
        heldAudio.push_back(packet);
        return 0;
    }

    // Encodes what the fifo holds in whole encoder frames (or all of it when flushing).
    std::expected<void, int> encode(bool flush)
    {
        while (fifo && (av_audio_fifo_size(fifo) >= encoder->frame_size || (flush && av_audio_fifo_size(fifo) > 0))) {
            const int count = std::min(av_audio_fifo_size(fifo), encoder->frame_size);
            AVFrame* frame = av_frame_alloc();
            if (!frame)
                return std::unexpected(AVERROR(ENOMEM));
            frame->nb_samples = count;
            frame->format = encoder->sample_fmt;
            frame->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            int status = av_frame_get_buffer(frame, 0);
            if (status >= 0)
                status = av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
            frame->pts = fifoStart;
            fifoStart += count;
            if (status >= 0)
                status = avcodec_send_frame(encoder, frame);
            av_frame_free(&frame);
            if (status < 0)
                return std::unexpected(status);
            if (auto received = receive(); !received)
                return received;
        }
        if (flush && encoder) {
            if (const int status = avcodec_send_frame(encoder, nullptr); status < 0 && status != AVERROR_EOF)
                return std::unexpected(status);
            return receive();
        }
        return {};
    }

    std::expected<void, int> receive()
    {
        for (;;) {
            AVPacket* packet = av_packet_alloc();
            if (!packet)
                return std::unexpected(AVERROR(ENOMEM));
            const int status = avcodec_receive_packet(encoder, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                av_packet_free(&packet);
                return {};
            }
            if (status < 0) {
                av_packet_free(&packet);
                return std::unexpected(status);
            }
            packet->dts = packet->pts;
            hold(packet); // an overlap after a re-anchored gap is dropped
        }
    }
};

std::expected<std::shared_ptr<CameraMovieRecorder>, CaptureFailure>
CameraMovieRecorder::make(const QUrl& url, const LiveVideoFormat& videoFormat, const std::optional<LiveAudioFormat>& audioFormat,
                          StartedHandler onStarted, CompletionHandler onCompletion, Environment environment)
{
    if (!environment.clock)
        environment.clock = nimbra::MonotonicClock::system();
    if (!environment.capacity)
        environment.capacity = &CaptureFiles::volumeCapacity;
    if (!environment.budget)
        environment.budget = &CaptureBufferBudget::shared();
    std::shared_ptr<CameraMovieRecorder> recorder(new CameraMovieRecorder(
        url, videoFormat, audioFormat, std::move(onStarted), std::move(onCompletion), std::move(environment)));
    if (auto ready = recorder->setUp(); !ready)
        return std::unexpected(ready.error());
    recorder->scheduleTick();
    return recorder;
}

CameraMovieRecorder::CameraMovieRecorder(const QUrl& url, const LiveVideoFormat& videoFormat,
                                         const std::optional<LiveAudioFormat>& audioFormat, StartedHandler onStarted,
                                         CompletionHandler onCompletion, Environment environment)
    : m_url(url),
      m_videoFormat(videoFormat),
      m_audioFormat(audioFormat),
      m_environment(std::move(environment)),
      m_queue(std::make_unique<nimbra::SerialQueue>(QStringLiteral("Orlentis.MovieRecorder"))),
      m_onStarted(std::move(onStarted)),
      m_onCompletion(std::move(onCompletion))
{
    const auto now = m_environment.clock->now();
    m_createdAt = now;
    m_lastVideoAt = now;
    m_lastDiskCheck = now;
}

CameraMovieRecorder::~CameraMovieRecorder()
{
    m_timer.cancel();
    // Nothing can be queued any more (work items keep the recorder alive), so what is left here
    // goes back to the budget now.
    discardPending();
    if (m_lastVideo)
        releaseReservation(*std::exchange(m_lastVideo, std::nullopt));
    if (m_muxer && !m_completed) {
        m_muxer.reset();
        QFile::remove(m_url.toLocalFile());
    }
    m_muxer.reset();
    // The queue may be ours to destroy from its own thread: it finishes on state it shares with
    // this object and never touches it again.
    m_queue.reset();
}

std::expected<void, CaptureFailure> CameraMovieRecorder::setUp()
{
    const auto description = VideoSnapshotEncoder::formatDescription(m_videoFormat);
    if (!description || description->configurationRecord.isEmpty())
        return std::unexpected(CaptureFailure(QStringLiteral("The camera video format is not ready. Try again after video appears.")));

    if (!m_audioFormat)
        m_warning = QStringLiteral("This camera does not supply an audio track.");
    else if (!isRecordableAudio(*m_audioFormat))
        return std::unexpected(CaptureFailure(QStringLiteral("Recording does not support this camera's audio format: ")
                                              + m_audioFormat->codec.description() + u'.'));
    else if (m_audioFormat->codec.kind == LiveAudioCodec::Kind::aac) {
        if (m_audioFormat->framesPerPacket <= 0 || !m_audioFormat->config || m_audioFormat->config->isEmpty())
            return std::unexpected(CaptureFailure(QStringLiteral("The camera did not provide its AAC audio configuration.")));
    } else {
        m_audioDecoder = std::make_unique<LiveAudioFrameDecoder>();
        if (auto configured = m_audioDecoder->configure(*m_audioFormat); !configured)
            return std::unexpected(CaptureFailure(configured.error().errorDescription()));
    }

    const AvformatLibrary* avformat = AvformatLibrary::shared();
    if (!avformat)
        return std::unexpected(CaptureFailure(QStringLiteral("Could not create the recording file.")));
    auto muxer = std::make_unique<Muxer>();
    if (avformat->allocOutputContext2(&muxer->format, nullptr, "mp4", nullptr) < 0 || !muxer->format)
        return std::unexpected(CaptureFailure(QStringLiteral("Could not create the recording file.")));

    muxer->videoTimescale = m_videoFormat.timescale > 0 ? m_videoFormat.timescale : 90000;
    muxer->video = avformat->newStream(muxer->format, nullptr);
    if (!muxer->video)
        return std::unexpected(CaptureFailure(QStringLiteral("This camera video cannot be recorded.")));
    AVCodecParameters* video = muxer->video->codecpar;
    video->codec_type = AVMEDIA_TYPE_VIDEO;
    switch (m_videoFormat.codec) {
    case LiveVideoCodec::h264: video->codec_id = AV_CODEC_ID_H264; break;
    case LiveVideoCodec::h265:
        video->codec_id = AV_CODEC_ID_HEVC;
        video->codec_tag = MKTAG('h', 'v', 'c', '1'); // parameter sets in the sample description only
        break;
    case LiveVideoCodec::av1: video->codec_id = AV_CODEC_ID_AV1; break;
    }
    video->width = description->width;
    video->height = description->height;
    if (!copyExtradata(video, description->configurationRecord))
        return std::unexpected(CaptureFailure(QStringLiteral("This camera video cannot be recorded.")));
    muxer->video->time_base = AVRational{1, muxer->videoTimescale};

    if (m_audioFormat) {
        const LiveAudioFormat& format = *m_audioFormat;
        muxer->audio = avformat->newStream(muxer->format, nullptr);
        if (!muxer->audio)
            return std::unexpected(CaptureFailure(QStringLiteral("This camera audio cannot be recorded.")));
        AVCodecParameters* audio = muxer->audio->codecpar;
        if (!m_audioDecoder) {
            audio->codec_type = AVMEDIA_TYPE_AUDIO;
            audio->codec_id = AV_CODEC_ID_AAC;
            audio->sample_rate = int(format.sampleRate);
            av_channel_layout_default(&audio->ch_layout, int(format.channels));
            audio->frame_size = int(format.framesPerPacket);
            if (!copyExtradata(audio, *format.config))
                return std::unexpected(CaptureFailure(QStringLiteral("This camera audio cannot be recorded.")));
            muxer->audioTimescale = int(format.sampleRate);
        } else {
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!codec)
                return std::unexpected(CaptureFailure(QStringLiteral("This camera audio cannot be recorded.")));
            muxer->encoder = avcodec_alloc_context3(codec);
            if (!muxer->encoder)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not allocate a recording buffer.")));
            AVCodecContext* encoder = muxer->encoder;
            encoder->sample_fmt = AV_SAMPLE_FMT_FLTP; // the only input FFmpeg's AAC encoder takes
            encoder->sample_rate = encoderRate(codec, format.sampleRate);
            av_channel_layout_default(&encoder->ch_layout, int(format.channels));
            encoder->bit_rate = format.channels * std::min<std::int64_t>(std::max<std::int64_t>(2 * format.sampleRate, 16000), 96000);
            encoder->time_base = AVRational{1, encoder->sample_rate};
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (const int status = avcodec_open2(encoder, codec, nullptr); status < 0)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not describe the camera audio (%1).").arg(status)));
            AVChannelLayout input{};
            av_channel_layout_default(&input, int(format.channels));
            int status = swr_alloc_set_opts2(&muxer->resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                             &input, AV_SAMPLE_FMT_S16, int(format.sampleRate), 0, nullptr);
            av_channel_layout_uninit(&input);
            if (status >= 0)
                status = swr_init(muxer->resampler);
            muxer->fifo = av_audio_fifo_alloc(encoder->sample_fmt, int(format.channels), encoder->frame_size * 4);
            if (status < 0 || !muxer->fifo)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not describe the camera audio (%1).").arg(status < 0 ? status : AVERROR(ENOMEM))));
            if (avcodec_parameters_from_context(audio, encoder) < 0)
                return std::unexpected(CaptureFailure(QStringLiteral("This camera audio cannot be recorded.")));
            muxer->audioTimescale = encoder->sample_rate;
        }
        muxer->audio->time_base = AVRational{1, muxer->audioTimescale};
    }

    // Created exclusively and private to the user; the muxer then writes into it.
    const QString path = m_url.toLocalFile();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(CaptureFailure(QStringLiteral("Could not create the recording file (")
                                              + QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(").")));
    ::close(fd);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat->openIO(&muxer->format->pb, ("file:" + native).constData(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        QFile::remove(path);
        return std::unexpected(CaptureFailure(QStringLiteral("Could not create the recording file (") + avErrorText(opened)
                                              + QStringLiteral(").")));
    }
    m_muxer = std::move(muxer);
    return {};
}

void CameraMovieRecorder::scheduleTick()
{
    std::weak_ptr<CameraMovieRecorder> weak = weak_from_this();
    m_timer = m_queue->asyncAfter(kWatchInterval, [weak] {
        if (const auto self = weak.lock())
            self->tick();
    });
}

// MARK: Owner side, under the owner's lock

void CameraMovieRecorder::receive(const LiveStreamEvent::Payload& payload)
{
    if (const auto* status = std::get_if<LiveStreamStatus>(&payload)) {
        if (status->isFinal())
            requestStop(QStringLiteral("The camera stream stopped."));
    } else if (const auto* format = std::get_if<LiveVideoFormat>(&payload)) {
        if (*format != m_videoFormat)
            requestStop(QStringLiteral("The camera changed its video format."));
    } else if (const auto* frame = std::get_if<LiveVideoFrame>(&payload)) {
        admit(payload, frame->accessUnit.size() + kPayloadOverhead);
    } else if (const auto* audioFormat = std::get_if<LiveAudioFormat>(&payload)) {
        if (!m_audioFormat || *audioFormat != *m_audioFormat)
            requestStop(QStringLiteral("The camera changed its audio format."));
    } else if (const auto* audio = std::get_if<LiveAudioFrame>(&payload)) {
        std::int64_t bytes = 0;
        for (const QByteArray& packet : audio->samples)
            bytes += packet.size();
        admit(payload, kPayloadOverhead + 2 * bytes);
    } else if (std::holds_alternative<LiveAudioError>(payload)) {
        requestStop(QStringLiteral("The camera audio was interrupted."));
    }
}

void CameraMovieRecorder::stop(const std::optional<QString>& reason)
{
    requestStop(reason);
}

void CameraMovieRecorder::admit(const LiveStreamEvent::Payload& payload, std::int64_t bytes)
{
    std::lock_guard lock(m_lock);
    if (!m_accepting)
        return;
    if (m_reservedCount < kMaximumQueuedPayloads && kMaximumQueuedBytes - m_reservedBytes >= bytes
        && m_environment.budget->reserve(bytes)) {
        m_reservedBytes += bytes;
        ++m_reservedCount;
        Pending pending{payload, bytes, m_environment.clock->now()};
        m_queue->async([self = shared_from_this(), pending = std::move(pending)]() mutable { self->enqueue(std::move(pending)); });
        return;
    }
    m_accepting = false;
    m_queue->async([self = shared_from_this()] { self->finish(kKeepUpReason); });
}

void CameraMovieRecorder::requestStop(const std::optional<QString>& reason)
{
    std::lock_guard lock(m_lock);
    requestStopLocked(reason);
}

void CameraMovieRecorder::requestStopLocked(const std::optional<QString>& reason)
{
    if (!m_accepting)
        return;
    m_accepting = false;
    m_queue->async([self = shared_from_this(), reason] { self->finish(reason); });
}

// MARK: On the queue

void CameraMovieRecorder::releaseReservation(const Pending& pending)
{
    {
        std::lock_guard lock(m_lock);
        m_reservedBytes -= pending.bytes;
        --m_reservedCount;
    }
    m_environment.budget->release(pending.bytes);
}

void CameraMovieRecorder::discardPending()
{
    for (const Pending& pending : m_videos)
        releaseReservation(pending);
    for (const Pending& pending : m_audios)
        releaseReservation(pending);
    m_videos.clear();
    m_audios.clear();
}

void CameraMovieRecorder::enqueue(Pending pending)
{
    if (m_finalizing || m_completed) {
        releaseReservation(pending);
        return;
    }
    if (std::holds_alternative<LiveVideoFrame>(pending.payload))
        m_videos.push_back(std::move(pending));
    else if (std::holds_alternative<LiveAudioFrame>(pending.payload))
        m_audios.push_back(std::move(pending));
    else
        releaseReservation(pending);
    drain();
}

void CameraMovieRecorder::finish(const std::optional<QString>& reason)
{
    if (m_finishingAt || m_completed || m_finalizing)
        return;
    m_finishingAt = m_environment.clock->now();
    if (reason)
        m_warning = reason;
    drain();
}

void CameraMovieRecorder::drain()
{
    if (m_completed || m_finalizing)
        return;

    while (!m_videos.empty()) {
        Pending next = std::move(m_videos.front());
        m_videos.pop_front();
        const auto* frame = std::get_if<LiveVideoFrame>(&next.payload);
        if (!frame) {
            releaseReservation(next);
            continue;
        }
        if (!m_origin) {
            if (!frame->isKeyFrame) {
                releaseReservation(next);
                continue;
            }
            if (!frame->presentationTime.isValid()) {
                releaseReservation(next);
                return fail(QStringLiteral("The camera sent an invalid video timestamp."));
            }
            AVCodecParameters* video = m_muxer->video->codecpar;
            if (video->width <= 0 || video->height <= 0) {
                if (const auto size = decodedSize(video, frame->accessUnit)) {
                    video->width = size->first;
                    video->height = size->second;
                }
            }
            if (const int status = AvformatLibrary::shared()->writeHeader(m_muxer->format, nullptr); status < 0) {
                releaseReservation(next);
                return fail(writerFailureMessage(status));
            }
            m_muxer->headerWritten = true;
            m_origin = frame->presentationTime;
            if (m_onStarted)
                m_onStarted();
        }
        if (m_lastVideo) {
            const auto& last = std::get<LiveVideoFrame>(m_lastVideo->payload);
            const MediaTime p = frame->presentationTime;
            const MediaTime l = last.presentationTime;
            const bool valid = p.isValid() && l.isValid() && compareMediaTimes(p, l) > 0
                               && (static_cast<__int128>(p.value) * l.timescale - static_cast<__int128>(l.value) * p.timescale)
                                      <= static_cast<__int128>(5) * p.timescale * l.timescale;
            if (!valid) {
                releaseReservation(next);
                requestStop(QStringLiteral("The camera changed its video timing or sent reordered frames. The completed part was saved."));
                discardPending();
                return;
            }
            m_videoDuration = MediaTime{rebasedTicks(p, l, p.timescale), p.timescale};
            if (auto written = writeVideo(last, m_videoDuration); !written) {
                releaseReservation(next);
                return fail(written.error().message);
            }
            releaseReservation(*std::exchange(m_lastVideo, std::nullopt));
        }
        m_lastVideo = std::move(next);
        m_lastVideoAt = m_environment.clock->now();
    }

    bool stopDraining = false;
    drainAudio(stopDraining);
    if (stopDraining || m_completed)
        return;

    if (!m_finishingAt || !m_videos.empty() || !m_audios.empty())
        return;
    if (m_lastVideo) {
        const auto& last = std::get<LiveVideoFrame>(m_lastVideo->payload);
        if (auto written = writeVideo(last, m_videoDuration); !written)
            return fail(written.error().message);
        releaseReservation(*std::exchange(m_lastVideo, std::nullopt));
    }
    finalize();
}

void CameraMovieRecorder::drainAudio(bool& stopDraining)
{
    while (!m_audios.empty()) {
        Pending next = std::move(m_audios.front());
        m_audios.pop_front();
        const auto* frame = std::get_if<LiveAudioFrame>(&next.payload);
        if (!m_origin || !m_muxer->audio || !frame || m_audioStopped) {
            releaseReservation(next);
            continue;
        }
        if (frame->format != *m_audioFormat) {
            requestStop(QStringLiteral("The camera changed its audio format."));
            releaseReservation(next);
            continue;
        }
        const MediaTime time = frame->presentationTime;
        if (time.isValid() && compareMediaTimes(time, *m_origin) < 0) {
            releaseReservation(next);
            continue;
        }
        if (!time.isValid() || (m_lastAudioTime && compareMediaTimes(time, *m_lastAudioTime) <= 0)) {
            releaseReservation(next);
            audioFault(kReorderedAudio);
            if (m_completed) {
                stopDraining = true;
                return;
            }
            continue;
        }
        auto written = writeAudio(*frame);
        releaseReservation(next);
        if (!written) {
            audioFault(written.error().message);
            if (m_completed) {
                stopDraining = true;
                return;
            }
            continue;
        }
        m_lastAudioTime = time;
    }
}

void CameraMovieRecorder::audioFault(const QString& message)
{
    if (m_videoCount < 1)
        return fail(message);
    // The picture so far is good: keep it, say why the recording ended, and take no more audio.
    m_audioStopped = true;
    requestStop(message);
}

std::expected<void, CaptureFailure> CameraMovieRecorder::writeAudio(const LiveAudioFrame& frame)
{
    Muxer& muxer = *m_muxer;
    if (!m_audioDecoder) {
        auto samples = aacSamples(frame, *m_origin);
        if (!samples)
            return std::unexpected(samples.error());
        for (const RecordingSample& sample : *samples) {
            if (sample.presentationTime.value <= muxer.lastAudioPts)
                return std::unexpected(CaptureFailure(kReorderedAudio));
            AVPacket* packet = packetOf(sample.data);
            if (!packet)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not allocate a recording buffer.")));
            packet->pts = packet->dts = sample.presentationTime.value;
            packet->duration = sample.duration.value;
            muxer.hold(packet);
        }
    } else {
        auto chunks = m_audioDecoder->decode(frame);
        if (!chunks)
            return std::unexpected(CaptureFailure(chunks.error().errorDescription()));
        for (const LiveDecodedAudioFrame& chunk : *chunks) {
            auto sample = pcmSample(chunk, *m_origin);
            if (!sample)
                return std::unexpected(sample.error());
            const std::int64_t rate = muxer.encoder->sample_rate;
            const std::int64_t start = rebasedTicks(sample->presentationTime, MediaTime{0, 1}, std::int32_t(rate));
            const std::int64_t expected = muxer.fifoStart + av_audio_fifo_size(muxer.fifo);
            // A gap or a jump in the camera's clock: start the encoder's timeline again there.
            if (!muxer.anchored || std::abs(start - expected) > muxer.encoder->frame_size) {
                av_audio_fifo_reset(muxer.fifo);
                muxer.fifoStart = std::max(start, muxer.lastAudioPts + 1);
                muxer.anchored = true;
            }
            const int capacity = swr_get_out_samples(muxer.resampler, int(sample->frameCount));
            if (capacity < 0)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not prepare a recording sample (%1).").arg(capacity)));
            std::uint8_t** planes = nullptr;
            if (av_samples_alloc_array_and_samples(&planes, nullptr, muxer.encoder->ch_layout.nb_channels, capacity,
                                                   muxer.encoder->sample_fmt, 0) < 0)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not allocate a recording buffer.")));
            const auto* input = reinterpret_cast<const std::uint8_t*>(sample->data.constData());
            const int converted = swr_convert(muxer.resampler, planes, capacity, &input, int(sample->frameCount));
            int status = converted;
            if (converted > 0)
                status = av_audio_fifo_write(muxer.fifo, reinterpret_cast<void**>(planes), converted);
            av_freep(&planes[0]);
            av_freep(&planes);
            if (status < 0)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not prepare a recording sample (%1).").arg(status)));
            if (auto encoded = muxer.encode(false); !encoded)
                return std::unexpected(CaptureFailure(QStringLiteral("Could not prepare a recording sample (%1).").arg(encoded.error())));
        }
    }
    if (auto written = writeHeldAudio(false); !written)
        return written;
    return {};
}

std::expected<void, CaptureFailure> CameraMovieRecorder::writeHeldAudio(bool finishing)
{
    Muxer& muxer = *m_muxer;
    while (!muxer.heldAudio.empty()) {
        AVPacket* packet = muxer.heldAudio.front();
        // The movie ends with its last video frame: audio goes in only once video covers it.
        const MediaTime end{packet->pts + packet->duration, muxer.audioTimescale};
        if (compareMediaTimes(end, m_videoEnd) > 0) {
            if (!finishing)
                break;
            for (AVPacket* rest : muxer.heldAudio)
                av_packet_free(&rest);
            muxer.heldAudio.clear();
            break;
        }
        muxer.heldAudio.pop_front();
        packet->stream_index = muxer.audio->index;
        av_packet_rescale_ts(packet, AVRational{1, muxer.audioTimescale}, muxer.audio->time_base);
        const int status = AvformatLibrary::shared()->interleavedWriteFrame(muxer.format, packet);
        av_packet_free(&packet);
        if (status < 0)
            return std::unexpected(CaptureFailure(writerFailureMessage(status)));
        ++m_audioCount;
    }
    return {};
}

std::expected<void, CaptureFailure> CameraMovieRecorder::writeVideo(const LiveVideoFrame& frame, MediaTime duration)
{
    if (!m_origin)
        return {};
    Muxer& muxer = *m_muxer;
    const std::int32_t timescale = muxer.videoTimescale;
    auto sample = videoSample(frame, *m_origin, duration);
    if (!sample)
        return std::unexpected(sample.error());
    const std::int64_t pts = rebasedTicks(frame.presentationTime, *m_origin, timescale);
    const std::int64_t ticks = rebasedTicks(duration, MediaTime{0, 1}, timescale);
    AVPacket* packet = packetOf(sample->data);
    if (!packet)
        return std::unexpected(CaptureFailure(QStringLiteral("Could not allocate a recording buffer.")));
    packet->pts = packet->dts = pts;
    packet->duration = ticks;
    packet->stream_index = muxer.video->index;
    if (sample->isKeyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet, AVRational{1, timescale}, muxer.video->time_base);
    const int status = AvformatLibrary::shared()->interleavedWriteFrame(muxer.format, packet);
    av_packet_free(&packet);
    if (status < 0)
        return std::unexpected(CaptureFailure(writerFailureMessage(status)));
    ++m_videoCount;
    m_videoEnd = MediaTime{pts + ticks, timescale};
    if (muxer.audio)
        return writeHeldAudio(false);
    return {};
}

void CameraMovieRecorder::finalize()
{
    if (m_finalizing || m_completed)
        return;
    if (m_videoCount < 1)
        return fail(QStringLiteral("Recording stopped before a video frame could be saved."));
    m_finalizing = true;
    m_timer.cancel();
    Muxer& muxer = *m_muxer;
    if (muxer.encoder && !m_audioStopped) {
        if (auto flushed = muxer.encode(true); !flushed) {
            for (AVPacket* packet : muxer.heldAudio)
                av_packet_free(&packet);
            muxer.heldAudio.clear();
        }
    }
    if (muxer.audio) {
        if (auto written = writeHeldAudio(true); !written)
            return fail(written.error().message);
    }
    int status = AvformatLibrary::shared()->writeTrailer(muxer.format);
    if (status >= 0 && muxer.format->pb) {
        AvformatLibrary::shared()->flushIO(muxer.format->pb);
        status = muxer.format->pb->error;
    }
    muxer.closeFile();
    if (status < 0)
        return fail(writerFailureMessage(status));
    complete();
}

void CameraMovieRecorder::complete()
{
    std::optional<QString> warning = m_warning;
    if (m_muxer->audio && m_audioCount == 0)
        warning = QStringLiteral("No audio samples arrived during this recording.");
    m_completed = true;
    if (m_onCompletion)
        m_onCompletion(RecordedMovie{m_url, m_audioCount > 0, warning});
}

void CameraMovieRecorder::fail(const QString& message)
{
    if (m_completed)
        return;
    m_completed = true;
    {
        std::lock_guard lock(m_lock);
        m_accepting = false;
    }
    m_timer.cancel();
    discardPending();
    if (m_lastVideo)
        releaseReservation(*std::exchange(m_lastVideo, std::nullopt));
    if (m_muxer)
        m_muxer->closeFile();
    QFile::remove(m_url.toLocalFile());
    if (m_onCompletion)
        m_onCompletion(std::unexpected(CaptureFailure(message)));
}

void CameraMovieRecorder::tick()
{
    if (m_completed || m_finalizing)
        return;
    scheduleTick();
    const auto now = m_environment.clock->now();
    if (!m_origin) {
        if (now - m_createdAt > kKeyFrameTimeout)
            return fail(QStringLiteral("No complete camera keyframe arrived within 15 seconds."));
    } else if (now - m_lastVideoAt > kVideoStallTimeout && !m_finishingAt) {
        requestStop(QStringLiteral("Recording stopped because video stopped arriving."));
    }

    std::optional<nimbra::MonotonicClock::TimePoint> oldest;
    for (const auto* list : {&m_videos, &m_audios}) {
        for (const Pending& pending : *list)
            oldest = oldest ? std::min(*oldest, pending.acceptedAt) : pending.acceptedAt;
    }
    if (oldest && now - *oldest > kBacklogLimit) {
        requestStop(kKeepUpReason);
        discardPending();
    }

    if (now - m_lastDiskCheck > kStorageCheckInterval) {
        m_lastDiskCheck = now;
        const auto capacity = m_environment.capacity(QFileInfo(m_url.toLocalFile()).path());
        if (capacity && *capacity && **capacity < kMinimumFreeStorage)
            requestStop(QStringLiteral("Recording stopped because storage is almost full."));
    }

    if (m_finishingAt && now - *m_finishingAt > kFinishingTimeout) {
        discardPending();
        if (m_lastVideo)
            releaseReservation(*std::exchange(m_lastVideo, std::nullopt));
        if (!m_warning)
            m_warning = QStringLiteral("Recording stopped before all queued samples could be saved.");
        return finalize();
    }
    drain();
}

QString CameraMovieRecorder::writerFailureMessage(int status) const
{
    const QString reason = status < 0 ? avErrorText(status) : QStringLiteral("the media writer rejected a sample");
    return QStringLiteral("Could not write the recording: ") + reason + u'.';
}

} // namespace orlentis
