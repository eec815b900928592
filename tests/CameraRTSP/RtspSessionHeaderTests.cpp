#include "CameraRTSP/RtspKeepAlivePolicy.h"
#include "CameraRTSP/RtspSessionHeader.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace std::chrono_literals;

TEST(RtspSessionHeader, ParsesIdentifierAndTimeout)
{
    struct Case {
        std::optional<QString> value;
        std::optional<RtspSessionHeader> expected;
    };
    const QString id = QStringLiteral("12345678");
    const auto header = [&](std::optional<int> timeout) { return RtspSessionHeader{id, timeout}; };
    const Case cases[] = {
        {QStringLiteral("12345678;timeout=30"), header(30)},
        {QStringLiteral("12345678"), header(std::nullopt)},
        {QStringLiteral(" 12345678 ; Timeout = 60 "), header(60)},
        {QStringLiteral("12345678;timeout=0.5"), header(std::nullopt)},
        {QStringLiteral("12345678;timeout=abc"), header(std::nullopt)},
        {QStringLiteral("12345678;timeout="), header(std::nullopt)},
        {QStringLiteral("12345678;timeout=45.7"), header(45)},
        {QStringLiteral("12345678;timeout=1e2"), header(100)},
        {QStringLiteral("12345678;timeout=+8"), header(8)},
        {QStringLiteral("12345678;timeout=-8"), header(std::nullopt)},
        {QStringLiteral("12345678;timeout=nan"), header(std::nullopt)},
        {QStringLiteral("12345678;timeout=1e30"), header(std::numeric_limits<int>::max())},
        {QStringLiteral("12345678;timeout=10;timeout=x;timeout=20"), header(20)},
        {QStringLiteral("12345678;;other=1;timeout"), header(std::nullopt)},
        {QStringLiteral(";timeout=30"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(RtspSessionHeader::parse(c.value), c.expected);
    }
}

TEST(RtspKeepAlivePolicy, HalfTheTimeoutWithinBounds)
{
    const std::pair<std::optional<int>, std::chrono::milliseconds> cases[] = {
        {std::nullopt, 20s}, {-5, 1s}, {0, 1s}, {1, 1s}, {2, 1s}, {3, 1500ms},
        {10, 5s}, {30, 15s}, {40, 20s}, {60, 20s}, {std::numeric_limits<int>::max(), 20s},
    };
    for (const auto& [timeout, interval] : cases)
        EXPECT_EQ(RtspKeepAlivePolicy::interval(timeout), interval) << timeout.value_or(-1);
}
