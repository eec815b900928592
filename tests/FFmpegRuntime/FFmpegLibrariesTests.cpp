#include "FFmpegRuntime/FFmpegLibraries.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace orlentis {
namespace {

FFmpegLibraries::Sonames withSoname(FFmpegLibrary library, std::string soname)
{
    FFmpegLibraries::Sonames sonames = FFmpegLibraries::defaultSonames();
    sonames[std::size_t(library)] = std::move(soname);
    return sonames;
}

TEST(FFmpegLibraries, SonamesFollowTheMajorVersionsOfTheHeaders)
{
    const auto sonames = FFmpegLibraries::defaultSonames();
    EXPECT_EQ(sonames[std::size_t(FFmpegLibrary::avcodec)], "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(sonames[std::size_t(FFmpegLibrary::avutil)], "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    EXPECT_EQ(sonames[std::size_t(FFmpegLibrary::avformat)], "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    EXPECT_EQ(sonames[std::size_t(FFmpegLibrary::swscale)], "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
    EXPECT_EQ(sonames[std::size_t(FFmpegLibrary::swresample)],
              "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
}

// The background load and callers on many threads race for the first use: one load, one table,
// and every caller waits for it rather than seeing a half-filled one.
TEST(FFmpegLibraries, ConcurrentFirstUsesShareOneLoadedTable)
{
    FFmpegLibraries libraries(FFmpegLibraries::defaultSonames());
    constexpr int kThreads = 8;
    std::latch start(kThreads + 1);
    std::vector<const FFmpegFunctions*> tables(kThreads);
    std::vector<decltype(&::av_frame_alloc)> allocators(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            tables[std::size_t(i)] = &libraries.functions();
            allocators[std::size_t(i)] = tables[std::size_t(i)]->av_frame_alloc;
        });
    }
    start.arrive_and_wait();
    libraries.startLoading();
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE(libraries.load().has_value());
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(tables[std::size_t(i)], &libraries.functions());
        EXPECT_EQ(allocators[std::size_t(i)], libraries.functions().av_frame_alloc) << "a caller saw the table unfilled";
    }
    // The same sonames give the same library instances as the process's own table.
    EXPECT_EQ(libraries.functions().avcodec_send_packet, FFmpegLibraries::shared().functions().avcodec_send_packet);

    // The functions work: a decoder is found and a frame is made and freed.
    const FFmpegFunctions& ff = libraries.functions();
    EXPECT_NE(ff.avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    AVFrame* frame = ff.av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    ff.av_frame_free(&frame);
    EXPECT_EQ(frame, nullptr);
}

TEST(FFmpegLibraries, StartingTwiceOrAfterALoadIsHarmless)
{
    FFmpegLibraries libraries(FFmpegLibraries::defaultSonames());
    ASSERT_TRUE(libraries.load().has_value());
    libraries.startLoading();
    libraries.startLoading();
    EXPECT_TRUE(libraries.load().has_value());
    EXPECT_NE(libraries.functions().av_packet_alloc, nullptr);
}

// A missing library or symbol is a sentence naming it, and a table whose stand-ins fail safely.
TEST(FFmpegLibraries, AMissingLibraryOrSymbolFailsWithItsReasonAndSafeStandIns)
{
    struct Case {
        const char* name;
        FFmpegLibraries::Sonames sonames;
        const char* reason;
    };
    const Case cases[] = {
        {"missing library", withSoname(FFmpegLibrary::avcodec, "libavcodec.so.0-not-installed"),
         "FFmpeg could not be loaded (libavcodec.so.0-not-installed: cannot open shared object file"},
        // A library that exists but is not the one asked for: its first function is not there.
        {"missing symbol", withSoname(FFmpegLibrary::swscale, "libz.so.1"), "undefined symbol: sws_freeContext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFmpegLibraries libraries(c.sonames);
        libraries.startLoading();
        const auto loaded = libraries.load();
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().startsWith(QStringLiteral("FFmpeg could not be loaded ("))) << loaded.error().toStdString();
        EXPECT_TRUE(loaded.error().contains(QString::fromUtf8(c.reason))) << loaded.error().toStdString();
        EXPECT_TRUE(loaded.error().endsWith(QStringLiteral(")."))) << loaded.error().toStdString();
        EXPECT_EQ(libraries.load().error(), loaded.error()) << "one attempt, one answer";

        // Every entry is callable: objects come back null, statuses as failures, the rest does nothing.
        const FFmpegFunctions& ff = libraries.functions();
        EXPECT_EQ(ff.avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
        EXPECT_EQ(ff.av_frame_alloc(), nullptr);
        EXPECT_EQ(ff.sws_getCachedContext(nullptr, 64, 48, AV_PIX_FMT_YUV420P, 64, 48, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                          nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(ff.avcodec_send_packet(nullptr, nullptr), AVERROR(ENOSYS));
        EXPECT_LT(ff.avformat_alloc_output_context2(nullptr, nullptr, "mp4", nullptr), 0);
        AVFrame* frame = nullptr;
        ff.av_frame_free(&frame);
        ff.av_log_set_callback(nullptr);
    }
}

} // namespace
} // namespace orlentis
