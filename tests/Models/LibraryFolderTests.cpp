#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/LibraryFolder.h"
#include "Models/LibraryNameOrder.h"

#include "NimbraCore/UuidText.h"

#include "TestJson.h"

#include <QLocale>

#include <algorithm>
#include <random>

using namespace orlentis;
using namespace orlentis::test;

namespace {

const QUuid kLow = *nimbra::parseUuid(u"10000000-0000-4000-8000-000000000000");
const QUuid kHigh = *nimbra::parseUuid(u"F0000000-0000-4000-8000-000000000000");

} // namespace

TEST(LibraryFolder, StoredForm)
{
    const auto topLevel = decoded<LibraryFolder>(R"({"id":"10000000-0000-4000-8000-000000000000","name":" Yard ","kind":"groups"})");
    EXPECT_EQ(topLevel.parentID, std::nullopt);
    EXPECT_EQ(topLevel.name, QStringLiteral(" Yard "));
    EXPECT_EQ(topLevel.kind, LibraryItemKind::groups);
    EXPECT_FALSE(topLevel.toJson().contains(QStringLiteral("parentID")));
    EXPECT_EQ(decoded<LibraryFolder>(R"({"id":"10000000-0000-4000-8000-000000000000","name":" Yard ","kind":"groups","parentID":null})"),
              topLevel);

    const QByteArray nested = R"({"id":"10000000-0000-4000-8000-000000000000","kind":"cameras","name":"Back",)"
                              R"("parentID":"F0000000-0000-4000-8000-000000000000"})";
    EXPECT_EQ(written(decoded<LibraryFolder>(nested).toJson()), nested);

    for (const char* bad : {R"({"id":"10000000-0000-4000-8000-000000000000","kind":"cameras"})",
                            R"({"id":"10000000-0000-4000-8000-000000000000","name":"n","kind":"Cameras"})",
                            R"({"id":"10000000-0000-4000-8000-000000000000","name":"n"})",
                            R"({"id":"10000000-0000-4000-8000-000000000000","name":"n","kind":"groups","parentID":"x"})"})
        EXPECT_FALSE(decodes<LibraryFolder>(bad)) << bad;
}

TEST(LibraryNameOrder, NumericCaseAndTieBreaks)
{
    EXPECT_TRUE(libraryNamePrecedes(QStringLiteral("Camera 2"), kHigh, QStringLiteral("Camera 10"), kLow));
    EXPECT_FALSE(libraryNamePrecedes(QStringLiteral("Camera 10"), kLow, QStringLiteral("Camera 2"), kHigh));
    EXPECT_TRUE(libraryNamePrecedes(QStringLiteral("apple"), kHigh, QStringLiteral("Banana"), kLow));

    // The collator calls these equal; the order between them must still be strict and stable.
    const bool camFirst = libraryNamePrecedes(QStringLiteral("cam"), kHigh, QStringLiteral("CAM"), kLow);
    EXPECT_NE(camFirst, libraryNamePrecedes(QStringLiteral("CAM"), kLow, QStringLiteral("cam"), kHigh));
    EXPECT_EQ(camFirst, libraryNamePrecedes(QStringLiteral("cam"), kHigh, QStringLiteral("CAM"), kLow));

    EXPECT_TRUE(libraryNamePrecedes(QStringLiteral("Same"), kLow, QStringLiteral("Same"), kHigh));
    EXPECT_FALSE(libraryNamePrecedes(QStringLiteral("Same"), kHigh, QStringLiteral("Same"), kLow));
    EXPECT_FALSE(libraryNamePrecedes(QStringLiteral("Same"), kLow, QStringLiteral("Same"), kLow));
}

TEST(LibraryNameOrder, SortingPeerChosenNamesIsConsistent)
{
    const QStringList names{QStringLiteral("cam"),    QStringLiteral("CAM"),  QStringLiteral("Cam"),
                            QStringLiteral("ｃａｍ"), QStringLiteral("cam 2"), QStringLiteral("cam 10"),
                            QStringLiteral(""),       QStringLiteral("Ca\u0301m"), QStringLiteral("cam")};
    QList<CameraRecord> records;
    for (int copy = 0; copy < 8; ++copy) {
        for (const QString& name : names) {
            CameraRecord record;
            record.id = QUuid::createUuid();
            record.name = name;
            records.append(record);
        }
    }
    std::mt19937 random(7);
    std::shuffle(records.begin(), records.end(), random);
    std::sort(records.begin(), records.end(), CameraRecord::alphabeticalOrder);
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
        EXPECT_FALSE(CameraRecord::alphabeticalOrder(records[i + 1], records[i])) << i;
        EXPECT_FALSE(CameraRecord::alphabeticalOrder(records[i], records[i]));
    }
    QList<CameraRecord> again = records;
    std::shuffle(again.begin(), again.end(), random);
    std::sort(again.begin(), again.end(), CameraRecord::alphabeticalOrder);
    EXPECT_EQ(again, records);

    CameraGroupRecord a = CameraGroupRecord::make(kHigh, QStringLiteral("Yard 2"), {}, 1, {}, {}, {});
    CameraGroupRecord b = CameraGroupRecord::make(kLow, QStringLiteral("yard 10"), {}, 1, {}, {}, {});
    EXPECT_TRUE(CameraGroupRecord::alphabeticalOrder(a, b));
}
