#include "CameraVideo/VideoFrameConverter.h"
#include "CameraVideo/VideoRenderer.h"
#include "CameraVideo/VideoSnapshotEncoder.h"
#include "FFmpegRuntime/FFmpegLibraries.h"
#include "VideoFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The process's FFmpeg is loaded once, so each case runs in a fresh process of its own (a death
// test re-running this binary), where nothing has loaded it yet.

namespace orlentis {
namespace {

std::optional<test::DemuxedClip> smallClip()
{
    QTemporaryDir folder;
    const auto path = test::makeQuadrantClip(
        folder.path(), {QStringLiteral("h264"), QStringLiteral("yuv420p"),
                        {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-bf"), QStringLiteral("0")},
                        false, 64, 48, 1});
    return path ? test::demux(*path) : std::nullopt;
}

[[noreturn]] void finish(int code, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    std::_Exit(code);
}

// Shows the clip's first key frame through a renderer; the renderer's error, or "shown".
QString renderFirstKeyFrame(const test::DemuxedClip& clip)
{
    const auto description = std::make_shared<const VideoFormatDescription>(*VideoFormatDescription::fromParameterSets(clip.format));
    nimbra::SerialQueue queue(QStringLiteral("Orlentis.FFmpegLoadingTest"));
    auto slot = std::make_shared<LatestFrameSlot>();
    VideoRenderer renderer(queue, QStringLiteral("Orlentis.FFmpegLoadingTest.Picture"), slot);
    renderer.enqueue({description, clip.frames.front().accessUnit, nullptr, true, false});
    queue.sync([] {});
    if (renderer.status() == VideoRenderer::Status::failed)
        return renderer.error().value_or(QStringLiteral("failed without an error"));
    return renderer.isReadyForDisplay() && slot->image().size() == QSize(64, 48) ? QStringLiteral("shown")
                                                                                : QStringLiteral("nothing shown");
}

TEST(FFmpegLoading, ARendererUsedBeforeAnyLoadStartedLoadsOnItsOwnAndDecodes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto clip = smallClip();
            if (!clip || clip->frames.empty())
                finish(2, QStringLiteral("no clip"));
            if (FFmpegLibraries::shared().isFinished())
                finish(3, QStringLiteral("loaded before the renderer"));
            finish(0, renderFirstKeyFrame(*clip));
        },
        testing::ExitedWithCode(0), "(^|\n)shown\n$");
}

TEST(FFmpegLoading, WithoutFFmpegDecodingFailsWithTheSentenceAndNothingCrashes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto sonames = FFmpegLibraries::defaultSonames();
            sonames[std::size_t(FFmpegLibrary::avcodec)] = "libavcodec.so.0-not-installed";
            if (!FFmpegLibraries::useSharedSonames(sonames))
                finish(3, QStringLiteral("loaded before the test"));
            const auto clip = smallClip();
            if (!clip || clip->frames.empty())
                finish(2, QStringLiteral("no clip"));
            const QString rendered = renderFirstKeyFrame(*clip);
            // The snapshot path and the converter give nothing, and do not crash.
            LiveVideoFrame keyFrame = clip->frames.front();
            keyFrame.isKeyFrame = true;
            if (VideoSnapshotEncoder::jpeg(keyFrame, clip->format, 320.0))
                finish(4, QStringLiteral("a snapshot without FFmpeg"));
            AVFrame picture{};
            picture.width = 64;
            picture.height = 48;
            picture.format = AV_PIX_FMT_YUV420P;
            VideoFrameConverter converter;
            if (!converter.convert(picture, QSize(32, 24)).isNull())
                finish(5, QStringLiteral("a converted picture without FFmpeg"));
            finish(0, rendered);
        },
        testing::ExitedWithCode(0),
        "(^|\n)FFmpeg could not be loaded \\(libavcodec\\.so\\.0-not-installed: cannot open shared object file: No such file "
        "or directory\\)\\.\n$");
}

} // namespace
} // namespace orlentis
