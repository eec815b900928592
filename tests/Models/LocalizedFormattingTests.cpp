#include "Models/LocalizedFormatting.h"

#include <QDateTime>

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

// One moment reads the same everywhere it is shown: the date-and-time is the date and the time
// joined as the locale joins them, with seconds only where asked for.
TEST(LocalizedFormattingTests, DateTimeStylesShareOneShape)
{
    // Noon UTC, so the day is December 16 in every zone a test machine may run in.
    const auto moment = nimbra::Date::fromSecondsSince1970(QDateTime(QDate(2026, 12, 16), QTime(12, 44, 1),
                                                                     QTimeZone::utc()).toSecsSinceEpoch());
    const QString date = localizedDateTimeText(moment, DateTimeStyle::date);
    const QString time = localizedDateTimeText(moment, DateTimeStyle::time);
    const QString timeWithSeconds = localizedDateTimeText(moment, DateTimeStyle::timeWithSeconds);
    EXPECT_EQ(date, QStringLiteral("Dec 16, 2026"));
    EXPECT_EQ(localizedDateTimeText(moment), date + QStringLiteral(", ") + time);
    EXPECT_EQ(localizedDateTimeText(moment, DateTimeStyle::dateTimeWithSeconds),
              date + QStringLiteral(", ") + timeWithSeconds);
    EXPECT_TRUE(timeWithSeconds.contains(QStringLiteral(":44:01"))) << timeWithSeconds.toStdString();
    EXPECT_FALSE(time.contains(QStringLiteral(":01"))) << time.toStdString();
    EXPECT_TRUE(localizedDateTimeText(moment, DateTimeStyle::numericDateTime).startsWith(QStringLiteral("12/16/2026, ")));
}
