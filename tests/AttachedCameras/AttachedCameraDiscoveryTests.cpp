#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "AttachedCameras/SyntheticCaptureBackend.h"
#include "AttachedCameras/SyntheticCaptureDevice.h"
#include "AttachedCameras/V4L2CaptureBackend.h"
#include "AttachedCameras/V4L2FormatEnumeration.h"
#include "NimbraCore/ProcessWide.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

using Interval = V4L2FormatEnumeration::Interval;
constexpr std::uint32_t kYUYV = V4L2FormatEnumeration::fourcc('Y', 'U', 'Y', 'V');
constexpr std::uint32_t kMJPG = V4L2FormatEnumeration::fourcc('M', 'J', 'P', 'G');
constexpr std::uint32_t kH264 = V4L2FormatEnumeration::fourcc('H', '2', '6', '4');

std::vector<Interval> discrete(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> fractions)
{
    std::vector<Interval> intervals;
    for (auto [numerator, denominator] : fractions)
        intervals.push_back(Interval::discrete(numerator, denominator));
    return intervals;
}

// The enumeration of a typical UVC webcam: uncompressed YUYV is slow at large sizes, MJPEG is fast
// everywhere, and an H.264 stream is offered too. The 640 × 480 MJPEG rates use NTSC fractions.
V4L2FormatEnumeration webcamEnumeration()
{
    return {{
        {kYUYV, 640, 480, discrete({{1, 30}, {1, 24}, {1, 20}, {1, 15}, {1, 10}, {2, 15}, {1, 5}})},
        {kYUYV, 1280, 720, discrete({{1, 10}, {2, 15}, {1, 5}})},
        {kYUYV, 1920, 1080, discrete({{1, 5}})},
        {kMJPG, 640, 480, discrete({{1001, 30000}, {1001, 24000}})},
        {kMJPG, 1280, 720, discrete({{1, 30}, {1, 24}, {1, 15}})},
        {kMJPG, 1920, 1080, discrete({{1, 30}, {1, 24}, {1, 15}})},
        {kH264, 1920, 1080, {{1, 60, 1, 1}}}, // stepwise: 1 to 60 frames per second
    }};
}

std::vector<AttachedCameraFormat> formatsOf(std::initializer_list<std::array<std::int64_t, 3>> triples)
{
    std::vector<AttachedCameraFormat> formats;
    for (const auto& [width, height, rate] : triples)
        formats.push_back({width, height, rate});
    return formats;
}

AttachedCaptureDeviceFormat captureFormat(std::int64_t width, std::int64_t height,
                                          std::vector<AttachedFrameRateRange> ranges,
                                          AttachedPixelFormat pixelFormat = AttachedPixelFormat::nv12)
{
    return {pixelFormat, 0, width, height, std::move(ranges)};
}

} // namespace

TEST(AttachedCameraDiscovery, OffersCandidateRatesOfAWebcamEnumeration)
{
    const auto captureFormats = webcamEnumeration().captureFormats();
    ASSERT_EQ(captureFormats.size(), 7u);
    EXPECT_EQ(captureFormats[0].pixelFormat, AttachedPixelFormat::yuyv);
    EXPECT_EQ(captureFormats[3].pixelFormat, AttachedPixelFormat::mjpeg);
    EXPECT_EQ(captureFormats[6].pixelFormat, AttachedPixelFormat::other);
    EXPECT_EQ(captureFormats[6].frameRateRanges, (std::vector<AttachedFrameRateRange>{{1, 60}}));

    // 29.97 and 23.976 are never offered; nor are the H.264 stream's 1920 × 1080 at 25 and 60,
    // which nothing here can capture.
    EXPECT_EQ(AttachedCameraDiscovery::supportedFormats(captureFormats),
              formatsOf({{1920, 1080, 30}, {1920, 1080, 24}, {1920, 1080, 15},
                         {1280, 720, 30}, {1280, 720, 24}, {1280, 720, 15},
                         {640, 480, 30}, {640, 480, 24}, {640, 480, 15}}));
}

TEST(AttachedCameraDiscovery, ChoosesTheDefaultFormat)
{
    struct Case {
        const char* name;
        std::vector<AttachedCaptureDeviceFormat> device;
        std::vector<AttachedCameraFormat> offered;
        std::optional<AttachedCameraFormat> defaultFormat;
    };
    const std::vector<Case> cases{
        {"1080p up to 60 and 720p up to 30",
         {captureFormat(1280, 720, {{1, 30}}), captureFormat(1920, 1080, {{1, 60}})},
         formatsOf({{1920, 1080, 60}, {1920, 1080, 30}, {1920, 1080, 25}, {1920, 1080, 24}, {1920, 1080, 15},
                    {1280, 720, 30}, {1280, 720, 25}, {1280, 720, 24}, {1280, 720, 15}}),
         AttachedCameraFormat{1920, 1080, 30}},
        {"nothing fits 1080p30: the largest",
         {captureFormat(3840, 2160, {{30, 30}}), captureFormat(1280, 720, {{60, 60}})},
         formatsOf({{3840, 2160, 30}, {1280, 720, 60}}),
         AttachedCameraFormat{3840, 2160, 30}},
        {"1440p is too large",
         {captureFormat(2560, 1440, {{30, 30}}), captureFormat(1280, 720, {{30, 30}})},
         formatsOf({{2560, 1440, 30}, {1280, 720, 30}}),
         AttachedCameraFormat{1280, 720, 30}},
        {"two layouts of one size collapse",
         {captureFormat(640, 480, {{15, 30}}), captureFormat(640, 480, {{15, 30}}, AttachedPixelFormat::yuyv)},
         formatsOf({{640, 480, 30}, {640, 480, 25}, {640, 480, 24}, {640, 480, 15}}),
         AttachedCameraFormat{640, 480, 30}},
        {"a layout that cannot be captured is not offered",
         {captureFormat(1920, 1080, {{1, 60}}, AttachedPixelFormat::other), captureFormat(640, 480, {{30, 30}}, AttachedPixelFormat::yuyv)},
         formatsOf({{640, 480, 30}}),
         AttachedCameraFormat{640, 480, 30}},
        {"only 29.97", {captureFormat(1280, 720, {{29.97, 29.97}})}, {}, std::nullopt},
        {"no size", {captureFormat(0, 480, {{1, 30}})}, {}, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto offered = AttachedCameraDiscovery::supportedFormats(testCase.device);
        EXPECT_EQ(offered, testCase.offered);
        EXPECT_EQ((AttachedCameraDevice{"id", "name", offered}.defaultFormat()), testCase.defaultFormat);
    }
}

TEST(AttachedCameraDiscovery, ListsConnectedCamerasByName)
{
    auto unplugged = std::make_shared<SyntheticCaptureDevice>(QStringLiteral("c"), QStringLiteral("Camera 1"));
    AttachedCameraDiscovery::setBackend(std::make_shared<SyntheticCaptureBackend>(
        std::vector<std::shared_ptr<AttachedCaptureDevice>>{
            std::make_shared<SyntheticCaptureDevice>(QStringLiteral("a"), QStringLiteral("camera 10")),
            std::make_shared<SyntheticCaptureDevice>(QStringLiteral("b"), QStringLiteral("Camera 2")),
            unplugged,
            std::make_shared<SyntheticCaptureDevice>(QStringLiteral("d"), QStringLiteral("Built-in"), std::vector<AttachedCaptureDeviceFormat>{}),
        },
        nullptr));
    unplugged->unplug();

    const auto cameras = AttachedCameraDiscovery::cameras();
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].id, QStringLiteral("d"));
    EXPECT_TRUE(cameras[0].formats.empty());
    EXPECT_FALSE(cameras[0].defaultFormat());
    EXPECT_EQ(cameras[1].id, QStringLiteral("b"));
    EXPECT_EQ(cameras[2].id, QStringLiteral("a"));
    EXPECT_EQ(cameras[1].defaultFormat(), (AttachedCameraFormat{1280, 720, 30}));
}

// The backend a case installs is forgotten with the rest of the process-wide state: the next case
// finds the machine's cameras again.
TEST(AttachedCameraDiscovery, AnInstalledBackendIsForgottenWithTheProcessState)
{
    AttachedCameraDiscovery::setBackend(std::make_shared<SyntheticCaptureBackend>());
    ASSERT_FALSE(std::dynamic_pointer_cast<V4L2CaptureBackend>(AttachedCameraDiscovery::backend()));
    nimbra::ProcessWideInstances::forgetAll();
    EXPECT_TRUE(std::dynamic_pointer_cast<V4L2CaptureBackend>(AttachedCameraDiscovery::backend()));
}

TEST(AttachedCameraDiscovery, ValidatesTheHost)
{
    const QString missing = QStringLiteral(
        "The attached camera has no host or camera identifier. Select the camera again on its host device.");
    AttachedCameraReference reference;
    reference.hostDeviceID = QStringLiteral("HOST-A");
    reference.hostDeviceName = QStringLiteral("Studio PC");
    reference.captureDeviceID = QStringLiteral("usb-Cam");
    reference.cameraName = QStringLiteral("Desk Cam");

    struct Case {
        const char* name;
        QString host;
        QString captureDevice;
        QString given;
        QString error; // empty: valid
    };
    const std::vector<Case> cases{
        {"this host", QStringLiteral("HOST-A"), QStringLiteral("usb-Cam"), QStringLiteral("HOST-A"), {}},
        {"blank host", QStringLiteral(" "), QStringLiteral("usb-Cam"), QStringLiteral(" "), missing},
        {"blank camera", QStringLiteral("HOST-A"), QStringLiteral("\n"), QStringLiteral("HOST-A"), missing},
        {"no given host", QStringLiteral("HOST-A"), QStringLiteral("usb-Cam"), QString(), missing},
        {"case differs", QStringLiteral("HOST-A"), QStringLiteral("usb-Cam"), QStringLiteral("host-a"),
         QStringLiteral("Desk Cam on Studio PC is not available on this device. Open this camera on its host device.")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        reference.hostDeviceID = testCase.host;
        reference.captureDeviceID = testCase.captureDevice;
        const auto result = AttachedCameraDiscovery::validateHost(reference, testCase.given);
        if (testCase.error.isEmpty())
            EXPECT_TRUE(result);
        else
            EXPECT_EQ(result ? QString() : result.error().errorDescription(), testCase.error);
    }
}

// Runs against this machine's own capture nodes.
TEST(AttachedCameraDiscovery, DiscoversTheMachinesCameras)
{
    if (QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has no /dev/video* capture node";
    V4L2CaptureBackend backend;
    for (const auto& device : backend.videoDevices()) {
        SCOPED_TRACE(device->uniqueID().toStdString());
        EXPECT_TRUE(QFileInfo(device->uniqueID()).canonicalFilePath().startsWith(QStringLiteral("/dev/video")));
        EXPECT_TRUE(device->isConnected());
        EXPECT_FALSE(device->localizedName().isEmpty());
    }
}
