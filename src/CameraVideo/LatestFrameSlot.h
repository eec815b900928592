#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QPainter;

namespace orlentis {

// The converted pictures of one stream on their way to the screen. The decode thread publishes;
// the GUI thread paints them in order, one per paint, so a burst of frames from the network is
// shown rather than replaced before it was seen, and painting never waits for decoding. Only a
// painter that falls behind by more than a few frames loses the oldest ones.
class LatestFrameSlot {
public:
    using FrameReady = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // When the stream's first frame, and its first key frame, reached the sink, when the first
    // picture left a decoder and when the first one was painted: the time to the first picture,
    // step by step. Kept for the life of the slot.
    struct FirstFrameTimes {
        std::optional<Clock::time_point> received;
        std::optional<Clock::time_point> keyFrameReceived;
        std::optional<Clock::time_point> decoded;
        std::optional<Clock::time_point> painted;
    };

    // Pictures waiting for a paint beyond this are dropped, oldest first (about 0.1 s at 30 fps).
    static constexpr std::size_t kMaximumWaiting = 3;
    // A painter that took a picture this recently is painting: a full slot will have room soon.
    static constexpr std::chrono::milliseconds kPainterActive{100};

    void publish(QImage image);
    // A decoded picture that will never be published (the renderer was behind).
    void noteSkipped();
    void clear();

    // The newest published picture.
    QImage image() const;
    // Raised with every publish and clear.
    std::uint64_t sequence() const;
    // Whether pictures wait for the next paint, and how many.
    bool hasWaitingPictures() const;
    std::size_t waitingCount() const;
    // Waits up to `timeout` for room while a painter is taking pictures; true when there is room.
    // A slot nobody paints from answers at once. Lets a decoder that ran ahead of the painter (a
    // backlog after a stall) hand over every picture at the painter's pace instead of dropping them.
    bool waitForRoom(std::chrono::milliseconds timeout);
    // Whether a painter took a picture within kPainterActive.
    bool isBeingPainted() const;
    // Pictures taken by a paint, and pictures that were never painted (replaced or skipped).
    std::uint64_t paintedCount() const;
    std::uint64_t droppedCount() const;
    // Of those, the ones the renderer skipped before converting them (it was behind).
    std::uint64_t skippedCount() const;

    // Called on the decode thread after each publish; the owner posts a repaint to its thread.
    void setFrameReady(FrameReady frameReady);

    void noteFrameReceived(bool isKeyFrame);
    void noteFrameDecoded();
    FirstFrameTimes firstFrameTimes() const;
    // Called once, on the GUI thread, right after the first picture was painted.
    void setFirstPainted(std::function<void()> firstPainted);

    // Whether paint() fills the margins the picture leaves in its bounds, or its caller already did
    // (a view that repaints only the picture's own rectangle keeps its margins from earlier paints).
    enum class Margins { fill, leave };

    // Takes the oldest waiting picture, if any, and paints the current one: black bounds with the
    // picture fitted inside, centred, keeping its aspect ratio. Returns where the picture went (in
    // the painter's coordinates; empty when there was none and the bounds were filled black). GUI
    // thread.
    QRectF paint(QPainter& painter, const QRectF& bounds, Margins margins = Margins::fill);
    // The pixels wholly inside `area`: what a picture drawn there covers for certain, so nothing
    // need be filled under it there.
    static QRect coveredPixels(const QRectF& area);
    // Where paint() puts a picture of `picture` pixels inside `bounds` on a device of `ratio`.
    static QRectF placement(QSize picture, const QRectF& bounds, qreal ratio);
    // The size of the picture the next paint shows: the oldest waiting one, or the current one.
    QSize nextPictureSize() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_roomMade;
    std::optional<Clock::time_point> m_lastTaken;
    std::deque<QImage> m_waiting;
    QImage m_current;
    QImage m_newest;
    std::uint64_t m_sequence = 0;
    std::uint64_t m_painted = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_skipped = 0;
    FrameReady m_frameReady;
    FirstFrameTimes m_firstFrameTimes;
    std::function<void()> m_firstPainted;
};

} // namespace orlentis
