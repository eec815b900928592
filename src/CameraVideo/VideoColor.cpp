#include "CameraVideo/VideoColor.h"

namespace orlentis {

std::optional<VideoColorPrimaries> av1ColorPrimaries(int code)
{
    switch (code) {
    case 1: return VideoColorPrimaries::itu709;
    case 5: return VideoColorPrimaries::ebu3213;
    case 6: return VideoColorPrimaries::smpteC;
    case 9: return VideoColorPrimaries::itu2020;
    case 12: return VideoColorPrimaries::p3D65;
    default: return std::nullopt;
    }
}

std::optional<VideoTransferFunction> av1TransferFunction(int code)
{
    switch (code) {
    case 1:
    case 6:
    case 14:
    case 15: return VideoTransferFunction::itu709;
    case 13: return VideoTransferFunction::sRGB;
    case 16: return VideoTransferFunction::smpteST2084PQ;
    case 18: return VideoTransferFunction::itu2100HLG;
    default: return std::nullopt;
    }
}

std::optional<VideoYCbCrMatrix> av1YCbCrMatrix(int code)
{
    switch (code) {
    case 1: return VideoYCbCrMatrix::itu709;
    case 5:
    case 6: return VideoYCbCrMatrix::itu601;
    case 9:
    case 10: return VideoYCbCrMatrix::itu2020;
    default: return std::nullopt;
    }
}

VideoColorTags av1ColorTags(int primaries, int transfer, int matrix)
{
    return {av1ColorPrimaries(primaries), av1TransferFunction(transfer), av1YCbCrMatrix(matrix)};
}

} // namespace orlentis
