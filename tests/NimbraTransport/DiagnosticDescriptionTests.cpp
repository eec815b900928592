#include "NimbraTransport/DiagnosticDescription.h"

#include <QList>

#include <gtest/gtest.h>

using nimbra::DiagnosticDescription;

TEST(DiagnosticDescription, CutsBetweenWholeCharactersWithinTheLimit)
{
    const QString pair = QString::fromUtf8("😀"); // two UTF-16 units
    const QString family = QString::fromUtf8("👩‍👩‍👧"); // one character of eight units
    struct Row {
        QString text;
        QString expected;
    };
    const QList<Row> rows{
        {QString(4000, 'a'), QString(4000, 'a')},
        {QString(4001, 'a'), QString(4000, 'a')},
        {QString(3999, 'a') + pair, QString(3999, 'a')},
        {QString(3998, 'a') + pair, QString(3998, 'a') + pair},
        {QString(3995, 'a') + family, QString(3995, 'a')},
        {QString(3999, 'e') + QString::fromUtf8("\u0301\u0301"), QString(3998, 'e')},
        {QString(), QString()},
    };
    for (const Row& row : rows) {
        const QString cut = DiagnosticDescription::truncate(row.text);
        EXPECT_EQ(cut, row.expected) << row.text.size();
        EXPECT_LE(DiagnosticDescription::count(cut), DiagnosticDescription::limit);
    }
    EXPECT_EQ(DiagnosticDescription::count(pair), 2);
}
