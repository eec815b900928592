#include "CameraSupport/FriendlyNameGenerator.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

using namespace orlentis;

namespace {

bool contains(std::span<const QStringView> table, QStringView word)
{
    return std::find(table.begin(), table.end(), word) != table.end();
}

TEST(FriendlyNameGeneratorTest, TablesAreUsedAsListed)
{
    const auto adjectives = FriendlyNameGenerator::adjectives();
    const auto colours = FriendlyNameGenerator::colours();
    const auto animals = FriendlyNameGenerator::animals();
    ASSERT_EQ(adjectives.size(), 374u);
    ASSERT_EQ(colours.size(), 55u);
    ASSERT_EQ(animals.size(), 139u);
    EXPECT_EQ(QSet<QStringView>(adjectives.begin(), adjectives.end()).size(), 372);
    EXPECT_EQ(QSet<QStringView>(colours.begin(), colours.end()).size(), 55);
    EXPECT_EQ(QSet<QStringView>(animals.begin(), animals.end()).size(), 139);
    EXPECT_EQ(std::count(adjectives.begin(), adjectives.end(), u"Cloistered"), 2);
    EXPECT_EQ(std::count(adjectives.begin(), adjectives.end(), u"Execrable"), 2);
    EXPECT_EQ(adjectives.front(), u"Aberrant");
    EXPECT_EQ(adjectives.back(), u"Zealous");
    EXPECT_EQ(colours.front(), u"Amber");
    EXPECT_EQ(colours.back(), u"Yellow");
    EXPECT_EQ(animals.front(), u"Aardvark");
    EXPECT_EQ(animals.back(), u"Zebra");
    EXPECT_TRUE(contains(adjectives, u"Old-fashioned"));
    EXPECT_TRUE(contains(adjectives, u"Wide-eyed"));
    const std::vector<QStringView> twoWords{u"Bald Eagle", u"Basset Hound", u"Humpback Whale", u"Monitor lizard",
                                            u"Mountain goat", u"Polar bear", u"Sea lion"};
    EXPECT_EQ(std::count_if(animals.begin(), animals.end(), [](QStringView a) { return a.contains(u' '); }), 7);
    for (QStringView animal : twoWords)
        EXPECT_TRUE(contains(animals, animal)) << animal.toString().toStdString();
}

TEST(FriendlyNameGeneratorTest, UniformIndexRedrawsBiasedValues)
{
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::size_t count;
        std::vector<std::uint64_t> values;
        std::size_t index;
        std::size_t draws;
    };
    const Case cases[] = {
        {374, {kMax, 5}, 5, 2},          // 2^64 is no multiple of 374: the top value is biased
        {3, {kMax, kMax - 1}, 2, 2},     // 2^64 mod 3 == 1: only the very top value is dropped
        {64, {kMax}, 63, 1},             // a power of two has no biased values
        {139, {0}, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t drawn = 0;
        const auto next = [&] { return c.values.at(drawn++); };
        EXPECT_EQ(FriendlyNameGenerator::uniformIndex(c.count, next), c.index) << c.count;
        EXPECT_EQ(drawn, c.draws) << c.count;
    }
}

TEST(FriendlyNameGeneratorTest, NamesCoverTheTablesWithDuplicatesTwiceAsLikely)
{
    const auto adjectives = FriendlyNameGenerator::adjectives();
    const auto colours = FriendlyNameGenerator::colours();
    const auto animals = FriendlyNameGenerator::animals();
    QHash<QString, int> adjectiveCounts;
    QSet<QString> seenColours;
    QSet<QString> seenAnimals;
    constexpr int kDraws = 100'000;
    for (int i = 0; i < kDraws; ++i) {
        const QString name = FriendlyNameGenerator::randomName();
        const qsizetype first = name.indexOf(u' ');
        const qsizetype second = name.indexOf(u' ', first + 1);
        ASSERT_GT(first, 0) << name.toStdString();
        ASSERT_GT(second, first) << name.toStdString();
        const QString adjective = name.first(first);
        const QString colour = name.sliced(first + 1, second - first - 1);
        const QString animal = name.sliced(second + 1);
        ASSERT_TRUE(contains(adjectives, adjective)) << name.toStdString();
        ASSERT_TRUE(contains(colours, colour)) << name.toStdString();
        ASSERT_TRUE(contains(animals, animal)) << name.toStdString();
        ++adjectiveCounts[adjective];
        seenColours.insert(colour);
        seenAnimals.insert(animal);
    }
    EXPECT_EQ(adjectiveCounts.size(), 372);
    EXPECT_EQ(seenColours.size(), 55);
    EXPECT_EQ(seenAnimals.size(), 139);

    // Each single adjective expects 267 draws, each doubled one 535; the bounds are ~9 deviations wide.
    const double single = double(kDraws - adjectiveCounts[QStringLiteral("Cloistered")]
                                 - adjectiveCounts[QStringLiteral("Execrable")])
                          / 370.0;
    for (const char* doubled : {"Cloistered", "Execrable"}) {
        const double ratio = adjectiveCounts[QString::fromLatin1(doubled)] / single;
        EXPECT_GT(ratio, 1.6) << doubled;
        EXPECT_LT(ratio, 2.4) << doubled;
    }
}

} // namespace
