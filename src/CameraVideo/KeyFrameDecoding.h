#pragma once

#include <QByteArrayView>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
struct AVCodec;
struct AVFrame;
struct AVPacket;
}

namespace orlentis {

struct DecodedPictureDeleter {
    void operator()(AVFrame* picture) const;
};
using DecodedPicture = std::unique_ptr<AVFrame, DecodedPictureDeleter>;

// Zeroed memory for the picture of a key frame decoded alone, written once on allocation. The first
// write to fresh memory costs about as much as the decode itself on some machines (a page fault per
// 4 KiB); made while the camera is still answering, it is off the way to the first picture. Sized
// without FFmpeg, which may still be loading.
class SparePictureMemory {
public:
    SparePictureMemory() = default;
    // Room for an 8-bit 4:2:0 picture of `size` as a decoder lays it out, aligned and padded; none
    // for an empty size or one larger than a camera sends.
    static SparePictureMemory forPicture(QSize size);

    bool isEmpty() const { return !m_data; }
    std::size_t size() const { return m_size; }
    const std::uint8_t* data() const { return m_data.get(); }
    // Hands the memory over (with std::free to release it); empty after.
    std::uint8_t* release();

private:
    struct Free {
        void operator()(std::uint8_t* data) const;
    };
    std::unique_ptr<std::uint8_t, Free> m_data;
    std::size_t m_size = 0;
};

// Decodes one key frame with a decoder of its own, drained after it, so the picture comes out even
// where a stream's decoder would hold it back to reorder the pictures after it. Null when the
// decoder cannot open, the data does not decode, or the picture is larger than a camera sends.
// The picture is written into `spare` when it fits there (which then holds nothing), else into
// memory of the decoder's own.
DecodedPicture decodeKeyFrameAlone(const AVCodec& codec, QByteArrayView configurationRecord, const AVPacket& keyFrame,
                                   int threads, SparePictureMemory* spare = nullptr);

} // namespace orlentis
