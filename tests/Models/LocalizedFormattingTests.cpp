#include "Models/LocalizedFormatting.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(LocalizedFormattingTests, ConjunctionListsAndOrdinalsInEnglish)
{
    EXPECT_EQ(localizedConjunctionList({}), QString());
    EXPECT_EQ(localizedConjunctionList({QStringLiteral("Lobby")}), QStringLiteral("Lobby"));
    EXPECT_EQ(localizedConjunctionList({QStringLiteral("Lobby"), QStringLiteral("Garage")}),
              QStringLiteral("Lobby and Garage"));
    EXPECT_EQ(localizedConjunctionList({QStringLiteral("Lobby"), QStringLiteral("Garage"), QStringLiteral("<b>Hall</b>")}),
              QStringLiteral("Lobby, Garage, and <b>Hall</b>"));
    EXPECT_EQ(localizedOrdinal(2), QStringLiteral("2nd"));
    EXPECT_EQ(localizedOrdinal(101), QStringLiteral("101st"));
    // ICU writes the minus sign U+2212.
    EXPECT_EQ(localizedOrdinal(-3), QStringLiteral("\u22123rd"));
}
