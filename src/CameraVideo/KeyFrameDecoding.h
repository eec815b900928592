#pragma once

#include <QByteArrayView>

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

// Decodes one key frame with a decoder of its own, drained after it, so the picture comes out even
// where a stream's decoder would hold it back to reorder the pictures after it. Null when the
// decoder cannot open, the data does not decode, or the picture is larger than a camera sends.
DecodedPicture decodeKeyFrameAlone(const AVCodec& codec, QByteArrayView configurationRecord, const AVPacket& keyFrame,
                                   int threads);

} // namespace orlentis
