#pragma once

#include "CameraVideo/DecoderThreadBudget.h"
#include "CameraVideo/KeyFrameDecoding.h"
#include "CameraVideo/LatestFrameSlot.h"
#include "CameraVideo/PixelBuffer.h"
#include "CameraVideo/VideoFormatDescription.h"
#include "CameraVideo/VideoFrameConverter.h"
#include "NimbraCore/SerialQueue.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace orlentis {

// Decodes and shows the samples of one stream: compressed access units through libavcodec
// (VAAPI when the machine has it) and already decoded pictures, each converted once at the size
// shown into the latest-frame slot. Compressed samples are decoded and converted on the work
// queue the owner lends it; decoded pictures are converted on a queue of the renderer's own,
// made with the first of them, so conversion runs beside the owner's software decoding. The
// state queries answer from any thread.
class VideoRenderer {
public:
    enum class Status { unknown, rendering, failed };

    struct Sample {
        // Compressed samples: the description and one access unit in its length-prefixed form.
        std::shared_ptr<const VideoFormatDescription> formatDescription;
        QByteArray accessUnit;
        // Decoded samples.
        std::shared_ptr<const PixelBuffer> image;
        bool isKeyFrame = false;
        bool doNotDisplay = false;
    };

    // Sent on the work queue, as the platform renderer's notifications would be.
    struct Notifications {
        std::function<void(const QString& message)> decodeFailed;
        std::function<void()> requiresFlushChanged;
    };

    // Samples waiting for the work queue before the renderer reports it is not ready: a second at
    // 30 fps, so the burst a camera sends when a session starts, while the decoder opens, fits.
    static constexpr int kMaximumQueued = 30;
    // How long a decoded picture waits, at most, for room in a slot that is being painted from.
    static constexpr std::chrono::milliseconds kPaintWait{20};

    VideoRenderer(nimbra::SerialQueue& workQueue, QString pictureQueueLabel, std::shared_ptr<LatestFrameSlot> slot,
                  std::shared_ptr<DecoderThreadBudget> budget = DecoderThreadBudget::shared());
    // The work queue must have run everything queued before the renderer goes.
    ~VideoRenderer();
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    void setNotifications(Notifications notifications);
    void setDisplaySize(QSize size);

    Status status() const;
    // The description of the failure while the status is failed.
    std::optional<QString> error() const;
    bool requiresFlushToResumeDecoding() const;
    bool isReadyForMoreMediaData() const;
    // A picture has been shown; it stays in the slot across flushes, so this stays true.
    bool isReadyForDisplay() const;
    // What decodes compressed samples: "libavcodec" or "vaapi", "none" before the first.
    QString decoderName() const;

    void enqueue(Sample sample);
    // Opens the decoder for a format before its first sample arrives, so that the first key frame
    // does not wait for the libraries and the decoder to open.
    void prepare(std::shared_ptr<const VideoFormatDescription> description);
    // Drops queued samples and the decoder's references and clears a failure; the next
    // sample should be a key frame.
    void flush();
    // Flushes and closes the decoder, so a stopped stream holds no codec threads or buffers;
    // the next compressed sample opens it again.
    void close();

    // Waits until the decoded pictures queued so far are converted.
    void waitUntilPicturesShown();

    static QString statusText(Status status);

private:
    void render(const Sample& sample, std::uint64_t generation);
    bool openDecoder(const std::shared_ptr<const VideoFormatDescription>& description, const QByteArray& firstAccessUnit);
    void closeDecoder();
    void decode(const Sample& sample);
    bool showKeyFrameAhead();
    bool isBehind() const;
    nimbra::SerialQueue& queueFor(const Sample& sample);
    void showUnlessBehind(const AVFrame& frame);
    void fail(const QString& message);

    nimbra::SerialQueue& m_workQueue;
    const QString m_pictureQueueLabel;
    std::shared_ptr<LatestFrameSlot> m_slot;
    std::shared_ptr<DecoderThreadBudget> m_budget;

    mutable std::mutex m_lock; // guards the fields up to m_notifications
    Status m_status = Status::unknown;
    std::optional<QString> m_error;
    bool m_requiresFlush = false;
    bool m_readyForDisplay = false;
    int m_queued = 0;
    std::uint64_t m_generation = 0;
    QSize m_displaySize;
    QString m_decoderName = QStringLiteral("none");
    Notifications m_notifications;
    std::unique_ptr<nimbra::SerialQueue> m_pictureQueue;

    // Work queue only.
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_transferFrame = nullptr;
    std::shared_ptr<const VideoFormatDescription> m_openDescription;
    DecoderThreadBudget::Lease m_lease;
    bool m_reordersPictures = false;     // the decoder holds key frames back until later pictures arrive
    bool m_awaitingFirstPicture = false; // no key frame yet since the decoder opened or flushed
    bool m_slicesKnown = false;          // the decoder's threads were chosen from a picture's slices
    bool m_keyFrameShownAhead = false;   // and that key frame is on screen before its decoder gives it
    VideoFrameConverter m_converter;
    // Picture queue only.
    VideoFrameConverter m_pictureConverter;
};

} // namespace orlentis
