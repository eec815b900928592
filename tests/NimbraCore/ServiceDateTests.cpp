#include "NimbraCore/ServiceDate.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(ServiceDate, ReadsInternetDateTimes)
{
    // 2025-03-04T05:06:07Z is 1741064767 seconds after 1970.
    constexpr double base = 1741064767.0;
    struct Case {
        const char* text;
        double secondsSince1970;
    };
    const Case cases[] = {
        {"2025-03-04T05:06:07Z", base},
        {"2025-03-04T05:06:07.250Z", base + 0.25},
        {"2025-03-04T05:06:07.5Z", base + 0.5},
        {"2025-03-04T06:06:07+0100", base},
        {"2025-03-04T06:06:07+01:00", base},
        {"2025-03-04T00:36:07.250-0430", base + 0.25},
        {"2001-01-01T00:00:00Z", 978307200.0},
        {"2024-02-29T00:00:00Z", 1709164800.0},
    };
    for (const auto& c : cases) {
        const auto date = ServiceDate::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->secondsSince1970(), c.secondsSince1970) << c.text;
    }
    EXPECT_EQ(ServiceDate::parse(QStringLiteral("2025-03-04T05:06:07.250Z"))->secondsSince(
                  *ServiceDate::parse(QStringLiteral("2025-03-04T05:06:07Z"))),
              0.25);
}

TEST(ServiceDate, RefusesEverythingElse)
{
    EXPECT_FALSE(ServiceDate::parse(std::nullopt));
    for (const char* text :
         {"", "2025-03-04", "1741064767", "2025-03-04T05:06:07", "2025-03-04 05:06:07Z", "2025-03-04t05:06:07Z",
          "2025-03-04T05:06:07z", "2025-03-04T05:06Z", "2025-03-04T05:06:07.Z", "2025-03-04T05:06:07+01",
          "2025-03-04T05:06:07Z ", " 2025-03-04T05:06:07Z", "2025-02-29T05:06:07Z", "2025-13-04T05:06:07Z",
          "2025-03-04T24:00:00Z", "2025-03-04T05:60:07Z", "2025-03-04T05:06:60Z", "25-03-04T05:06:07Z",
          "2025-3-4T5:6:7Z", "+2025-03-04T05:06:07Z", "2025-03-04T05:06:07Zjunk"})
        EXPECT_FALSE(ServiceDate::parse(QString::fromLatin1(text))) << text;
}
