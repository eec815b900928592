#include "NimbraCore/ErrorInfo.h"

#include <gtest/gtest.h>

using namespace nimbra;

TEST(ErrorInfo, SafeLogDescriptionRules)
{
    const auto make = [](std::optional<QString> domain, std::int64_t code, std::optional<QString> ownText) {
        ErrorInfo info;
        info.typeName = QStringLiteral("Mod.Failure");
        info.domain = std::move(domain);
        info.code = code;
        info.localizedDescription = QStringLiteral("Password hunter2 was refused");
        info.failingURLString = QStringLiteral("rtsp://admin:hunter2@cam/");
        info.safeLogText = std::move(ownText);
        return info;
    };
    struct Case {
        ErrorInfo info;
        const char* expected;
    };
    const Case cases[] = {
        {make(QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("Own.kind")), "Own.kind"},
        {make(QStringLiteral("NSURLErrorDomain"), -1009, std::nullopt), "Mod.Failure (NSURLErrorDomain -1009)"},
        {make(QStringLiteral("NSCocoaErrorDomain"), 4, std::nullopt), "Mod.Failure (NSCocoaErrorDomain 4)"},
        {make(QStringLiteral("NSPOSIXErrorDomain"), 2, std::nullopt), "Mod.Failure (NSPOSIXErrorDomain 2)"},
        {make(QStringLiteral("NSOSStatusErrorDomain"), -25300, std::nullopt),
         "Mod.Failure (NSOSStatusErrorDomain -25300)"},
        {make(QStringLiteral("NSMachErrorDomain"), 5, std::nullopt), "Mod.Failure (NSMachErrorDomain 5)"},
        {make(QStringLiteral("com.example.hunter2"), 7, std::nullopt), "Mod.Failure (code 7)"},
        {make(QStringLiteral("nsurlerrordomain"), 7, std::nullopt), "Mod.Failure (code 7)"},
        {make(std::nullopt, 7, std::nullopt), "Mod.Failure"},
    };
    for (const auto& c : cases) {
        const QString description = c.info.safeLogDescription();
        EXPECT_EQ(description, QString::fromUtf8(c.expected));
        EXPECT_FALSE(description.contains(QStringLiteral("hunter2")));
    }
}
