#pragma once

#include "CameraVideo/DecoderThreadBudget.h"
#include "CameraVideo/PixelBuffer.h"
#include "NimbraCore/ErrorInfo.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

struct Dav1dContext;
struct Dav1dPicture;

namespace orlentis {

// Software AV1 decoding with dav1d into pooled bi-planar pixel buffers. Not thread-safe: one
// serial queue drives a decoder at a time (dav1d's own workers run inside it).
class AV1SoftwareDecoder {
public:
    struct PoolKey {
        int width = 0;
        int height = 0;
        std::uint32_t pixelFormat = 0;
        bool operator==(const PoolKey&) const = default;
    };

    struct Picture {
        std::shared_ptr<PixelBuffer> pixelBuffer;
        // Nanoseconds; empty when the input carried no valid time.
        std::optional<std::chrono::nanoseconds> presentationTime;
        bool isKeyFrame = false;
    };

    struct Failure {
        enum class Kind { open, send, picture, unsupportedPicture, pixelBuffer, pictureTooLarge };
        Kind kind = Kind::open;
        std::int32_t code = 0;
        QString text;

        QString localizedDescription() const;
        nimbra::ErrorInfo errorInfo() const;
        bool operator==(const Failure&) const = default;
    };

    // dav1d's "try again" result: the negated EAGAIN of this platform.
    static constexpr int kAgain = -11;

    // Opens dav1d with `threads` workers and a frame delay clamped to 1...threads. The lease,
    // when given, keeps the threads counted against the shared budget for the decoder's life.
    static std::expected<std::unique_ptr<AV1SoftwareDecoder>, Failure> open(int threads, int frameDelay,
                                                                           DecoderThreadBudget::Lease lease = {});
    ~AV1SoftwareDecoder();
    AV1SoftwareDecoder(const AV1SoftwareDecoder&) = delete;
    AV1SoftwareDecoder& operator=(const AV1SoftwareDecoder&) = delete;

    // The pictures dav1d released while taking this temporal unit, in output order.
    std::expected<std::vector<Picture>, Failure> decode(const QByteArray& temporalUnit,
                                                        std::optional<std::chrono::nanoseconds> presentationTime);
    void flush();

    int threads() const { return m_threads; }
    int frameDelay() const { return m_frameDelay; }
    // Takes over the thread lease of the decoder this one replaces with the same thread count.
    void adoptLease(AV1SoftwareDecoder& predecessor) { m_lease = std::move(predecessor.m_lease); }
    // The key of the current pool, empty before the first picture.
    std::optional<PoolKey> poolKey() const;
    // How many pools were made so far (a new size or format replaces the pool).
    int poolsCreated() const { return m_poolsCreated; }

    // Active processors clamped to 1...8.
    static int defaultThreadCount();
    static QString version();

private:
    AV1SoftwareDecoder(Dav1dContext* context, int threads, int frameDelay, DecoderThreadBudget::Lease lease);
    std::expected<Picture, Failure> makePicture(const Dav1dPicture& picture);
    std::expected<std::shared_ptr<PixelBuffer>, Failure> makePixelBuffer(int width, int height, std::uint32_t format);

    Dav1dContext* m_context = nullptr;
    std::unique_ptr<PixelBufferPool> m_pool;
    const int m_threads;
    const int m_frameDelay;
    int m_poolsCreated = 0;
    DecoderThreadBudget::Lease m_lease;
};

} // namespace orlentis
