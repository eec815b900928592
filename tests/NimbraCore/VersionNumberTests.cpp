#include "NimbraCore/VersionNumber.h"

#include <gtest/gtest.h>

using namespace nimbra;
using Components = VersionNumber::Components;

TEST(VersionNumber, ReadsOneToThreeDigitPieces)
{
    struct Case {
        const char16_t* text;
        std::optional<Components> expected;
    };
    for (const Case& c : {
             Case{u"2", Components{2, 0, 0}},
             Case{u"1.4", Components{1, 4, 0}},
             Case{u"1.4.2", Components{1, 4, 2}},
             Case{u"007.010", Components{7, 10, 0}},
             Case{u"0.0.0", Components{0, 0, 0}},
             Case{u"999999999", Components{999999999, 0, 0}},
             Case{u"1.2.3.4", std::nullopt},
             Case{u"1..2", std::nullopt},
             Case{u"", std::nullopt},
             Case{u".5", std::nullopt},
             Case{u"5.", std::nullopt},
             Case{u"1.2-beta", std::nullopt},
             Case{u"v1.2", std::nullopt},
             Case{u" 1.2", std::nullopt},
             Case{u"1.2 ", std::nullopt},
             Case{u"+1.2", std::nullopt},
             Case{u"1234567890", std::nullopt},
             Case{u"\u0661.2", std::nullopt}, // Arabic-Indic digit one
         }) {
        EXPECT_EQ(VersionNumber::components(c.text), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(VersionNumber, PrereleaseComparesAgainstTrimmedProduction)
{
    struct Case {
        const char16_t* version;
        std::optional<QString> production;
        std::optional<bool> expected;
    };
    for (const Case& c : {
             Case{u"1.2", QStringLiteral("1.2.0"), false},
             Case{u"1.10", QStringLiteral("1.9"), true},
             Case{u"1.9", QStringLiteral("1.10"), false},
             Case{u"2", std::nullopt, true},
             Case{u"2", QStringLiteral(" \t\n"), true},
             Case{u"2", QStringLiteral("x"), std::nullopt},
             Case{u"1.2 ", QStringLiteral("1.2"), std::nullopt},
             Case{u"1.2 ", std::nullopt, std::nullopt},
             Case{u"1.3", QStringLiteral(" 1.2\u2028"), true},
         }) {
        EXPECT_EQ(VersionNumber::isPrerelease(c.version, c.production), c.expected)
            << QString::fromUtf16(c.version).toStdString() << " vs " << c.production.value_or("-").toStdString();
    }
}

TEST(VersionNumber, DeprecatedComparesAgainstTrimmedMinimum)
{
    struct Case {
        const char16_t* version;
        std::optional<QString> minimum;
        std::optional<bool> expected;
    };
    for (const Case& c : {
             Case{u"1.4", QStringLiteral("1.4"), false},
             Case{u"1.9", QStringLiteral("1.10"), true},
             Case{u"1.10", QStringLiteral("1.9"), false},
             Case{u"1.0", std::nullopt, false},
             Case{u"1.0", QStringLiteral(" "), false},
             Case{u"1.0", QStringLiteral("new"), std::nullopt},
             Case{u"one", QStringLiteral("1.0"), std::nullopt},
             Case{u"1.0", QStringLiteral("\t2.0 "), true},
         }) {
        EXPECT_EQ(VersionNumber::isDeprecated(c.version, c.minimum), c.expected)
            << QString::fromUtf16(c.version).toStdString() << " vs " << c.minimum.value_or("-").toStdString();
    }
}
