#pragma once

#include <optional>

namespace orlentis {

// Colour tags carried by format descriptions and pixel buffers; the converters pick their
// Y'CbCr matrix from them.
enum class VideoColorPrimaries { itu709, ebu3213, smpteC, itu2020, p3D65 };
enum class VideoTransferFunction { itu709, sRGB, smpteST2084PQ, itu2100HLG };
enum class VideoYCbCrMatrix { itu709, itu601, itu2020 };

struct VideoColorTags {
    std::optional<VideoColorPrimaries> primaries;
    std::optional<VideoTransferFunction> transferFunction;
    std::optional<VideoYCbCrMatrix> matrix;
    bool operator==(const VideoColorTags&) const = default;
};

// The AV1 colour code points (colour_primaries, transfer_characteristics, matrix_coefficients)
// mapped to the tags above; a code without a mapping gives no tag.
std::optional<VideoColorPrimaries> av1ColorPrimaries(int code);
std::optional<VideoTransferFunction> av1TransferFunction(int code);
std::optional<VideoYCbCrMatrix> av1YCbCrMatrix(int code);
VideoColorTags av1ColorTags(int primaries, int transfer, int matrix);

} // namespace orlentis
