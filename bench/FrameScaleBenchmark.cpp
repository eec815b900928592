// The render thread's cost of one picture, scaled and converted to the window's RGB at the sizes a
// window gives it (a menu bar, a maximised or full-screen window, a few pixels off the source either
// way, a smaller window, a 4:3 source in a 16:9 window), against the same picture converted 1:1 and
// against libswscale's bicubic scale of the planes alone to the same size (the work `ffmpeg -vf
// scale=W:H` adds to a decode). Target: every size costs no more than the source enlarged by the
// stretcher (FrameScale/<source>/2560x1440) and within a small factor of the 1:1 conversion.
#include "RatioReporter.h"

#include "CameraVideo/VideoFrameConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QSize>

#include <memory>
#include <random>
#include <string>

using namespace orlentis;

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

// A smooth picture with some noise: the content does not change the cost of any path here.
FramePointer picture(QSize size)
{
    FramePointer frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    av_frame_get_buffer(frame.get(), 64);
    std::mt19937 random(7);
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane ? (size.width() + 1) / 2 : size.width();
        const int height = plane ? (size.height() + 1) / 2 : size.height();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = std::uint8_t(16 + (x + y) % 200 + int(random() % 8));
        }
    }
    return frame;
}

void convert(benchmark::State& state, QSize source, QSize bounds)
{
    const FramePointer frame = picture(source);
    VideoFrameConverter converter;
    QSize shown;
    for (auto _ : state) {
        const QImage image = converter.convert(*frame, bounds);
        shown = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
}

// The planes alone, scaled as ffmpeg's scale filter does by default, to the size the converter shows.
void swscaleBicubic(benchmark::State& state, QSize source, QSize bounds)
{
    const FramePointer frame = picture(source);
    const QSize shown = VideoFrameConverter::fittedSize(source, bounds);
    FramePointer out(av_frame_alloc());
    out->format = AV_PIX_FMT_YUV420P;
    out->width = shown.width();
    out->height = shown.height();
    av_frame_get_buffer(out.get(), 64);
    SwsContext* scaler = sws_getContext(source.width(), source.height(), AV_PIX_FMT_YUV420P, shown.width(), shown.height(),
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    for (auto _ : state)
        sws_scale(scaler, frame->data, frame->linesize, 0, source.height(), out->data, out->linesize);
    sws_freeContext(scaler);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(shown.width()) + "x" + std::to_string(shown.height()));
}

std::string text(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> ratios;
    struct Source {
        QSize size;
        std::vector<QSize> bounds;
    };
    // The bounds are the picture area a window gives: 1920x1080 and 2560x1440 less a 19 px menu bar,
    // a 1280x720 window less it, full screen, a few pixels off the source, and a 4:3 source's.
    const std::vector<Source> sources = {
        {{1920, 1080},
         {{1920, 1080}, {1920, 1061}, {1919, 1079}, {1917, 1077}, {1923, 1083}, {1280, 701}, {2560, 1421}, {2560, 1440},
          {1280, 720}, {1000, 562}, {960, 540}, {800, 450}, {640, 360}, {480, 270}}},
        {{1280, 720}, {{1280, 720}, {1280, 701}, {1277, 717}, {1283, 723}, {1920, 1061}, {2560, 1440}, {640, 360}, {400, 225}}},
        {{1440, 1080}, {{1440, 1080}, {1920, 1061}, {1280, 701}, {2560, 1421}, {2560, 1440}, {720, 540}, {480, 360}}},
        {{960, 720}, {{960, 720}, {1920, 1061}, {1280, 701}, {2560, 1421}, {2560, 1440}}},
    };
    for (const Source& source : sources) {
        const std::string one = "FrameScale/" + text(source.size) + "/" + text(source.size);
        const std::string stretched = "FrameScale/" + text(source.size) + "/2560x1440";
        for (const QSize bounds : source.bounds) {
            const std::string name = "FrameScale/" + text(source.size) + "/" + text(bounds);
            benchmark::RegisterBenchmark(name.c_str(), convert, source.size, bounds)->Unit(benchmark::kMillisecond);
            const std::string bicubic = "SwscaleBicubicPlanes/" + text(source.size) + "/" + text(bounds);
            benchmark::RegisterBenchmark(bicubic.c_str(), swscaleBicubic, source.size, bounds)->Unit(benchmark::kMillisecond);
            if (bounds != source.size) {
                ratios.emplace_back(name, one);
                ratios.emplace_back(name, bicubic);
                if (name != stretched && bounds.width() * bounds.height() < 2560 * 1440)
                    ratios.emplace_back(name, stretched);
            }
        }
    }
    return runWithRatios(argc, argv, std::move(ratios));
}
