#include "NimbraCore/UnicodeText.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace nimbra;

namespace {

struct Clustered {
    const char* what;
    // The text's user-perceived characters, as the Unicode rules for extended grapheme clusters
    // split it: written out here, never worked out by a boundary finder.
    QStringList clusters;
};

const QString kFamily = QStringLiteral("👨\u200D👩\u200D👧\u200D👦");

const Clustered kTexts[] = {
    {"Thai with a tone mark, then a joined family", {QStringLiteral("ก้"), kFamily}},
    {"Thai, then a door", {QStringLiteral("ก้"), QStringLiteral("🚪")}},
    {"Thai with SARA AM, a spacing mark", {QStringLiteral("กำ"), QStringLiteral("🚪")}},
    {"Devanagari with a vowel sign, then a door", {QStringLiteral("कि"), QStringLiteral("🚪")}},
    {"Devanagari, then a joined family", {QStringLiteral("कि"), kFamily, QStringLiteral("a")}},
    {"Hangul written as jamo", {QStringLiteral("\u1112\u1161\u11AB"), QStringLiteral("Ж")}},
    {"an accent typed as a combining mark", {QStringLiteral("e\u0301"), QStringLiteral("e\u0301")}},
    {"flags are pairs of regional indicators", {QStringLiteral("🇩🇪"), QStringLiteral("🇫🇷")}},
    {"a skin tone stays with its hand", {QStringLiteral("👍🏽"), QStringLiteral("門")}},
    {"a keycap", {QStringLiteral("1\uFE0F\u20E3"), QStringLiteral("カ")}},
    {"carriage return and line feed", {QStringLiteral("a"), QStringLiteral("\r\n"), QStringLiteral("b")}},
    {"Arabic and Hebrew", {QStringLiteral("ب"), QStringLiteral("מ"), QStringLiteral(" ")}},
    {"a lone surrogate is a character of its own", {QString(QChar(0xD83D)), QStringLiteral("a")}},
    {"every script of the long-name test",
     {QStringLiteral("門"), QStringLiteral("カ"), QStringLiteral("ب"), QStringLiteral("מ"), QStringLiteral("ก้"), kFamily,
      QStringLiteral("e\u0301"), QStringLiteral("कि"), QStringLiteral("한"), QStringLiteral("Ж"), QStringLiteral("🚪")}},
};

} // namespace

TEST(UnicodeText, SplitsTextIntoTheExpectedCharacters)
{
    for (const Clustered& c : kTexts) {
        SCOPED_TRACE(c.what);
        const QString text = c.clusters.join(QString());
        QList<qsizetype> ends;
        qsizetype end = 0;
        for (const QString& cluster : c.clusters)
            ends.append(end += cluster.size());
        EXPECT_EQ(graphemeEnds(text), ends);
        EXPECT_EQ(graphemeCount(text), c.clusters.size());
        // Repeated, a text counts its characters as often: nothing joins across the copies.
        EXPECT_EQ(graphemeCount(text.repeated(40)), 40 * c.clusters.size());
    }
    EXPECT_EQ(graphemeEnds(QString()), QList<qsizetype>());
    EXPECT_EQ(graphemeCount(QString()), 0);
}

TEST(UnicodeText, CutsOnlyBetweenCharacters)
{
    for (const Clustered& c : kTexts) {
        SCOPED_TRACE(c.what);
        const QString text = c.clusters.join(QString());
        for (qsizetype count = 0; count <= c.clusters.size() + 1; ++count) {
            SCOPED_TRACE(count);
            EXPECT_EQ(truncatedToGraphemes(text, count), c.clusters.mid(0, count).join(QString()));
        }
        // A UTF-16 limit keeps the whole characters that fit and never a part of the next one.
        for (qsizetype limit = 0; limit <= text.size(); ++limit) {
            SCOPED_TRACE(limit);
            QString expected;
            for (const QString& cluster : c.clusters) {
                if (expected.size() + cluster.size() > limit)
                    break;
                expected += cluster;
            }
            EXPECT_EQ(truncatedToUTF16(text, limit), expected);
        }
    }
}
