#include "Platform/DefaultsSalvage.h"

#include <QByteArray>

#include <optional>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

// A file of two 512-byte pages whose second page is a key-ordered leaf of one cell, `cell` (its
// payload's size and its record), at offset 200 of the page.
QByteArray fileWithCell(const QByteArray& cell)
{
    QByteArray file(1024, '\0');
    file.replace(0, 16, QByteArrayLiteral("SQLite format 3\0"));
    file[16] = 0x02; // 512-byte pages
    file[18] = file[19] = 1;
    file[512] = 0x0A;
    file[512 + 4] = 1; // one cell
    file[512 + 9] = char(200);
    file.replace(512 + 200, cell.size(), cell);
    return file;
}

} // namespace

// Sizes a damaged cell names past its record: no row and no key is read from such a cell, where
// the sums of them once overflowed and read before the record (a row of wrong bytes, or a key
// from the start of the file).
TEST(DefaultsSalvage, ACellWhoseSizesPassItsRecordIsNotRead)
{
    const QByteArray huge9 = QByteArray::fromHex("ffffffffffffffffff");   // 2^64 - 1
    const QByteArray nearTop = QByteArray::fromHex("bfffffffffffffff f9"); // 2^63 - 7
    const struct {
        const char* name;
        QByteArray cell;
        qsizetype rows; // the leaf reader reads, each of key "k"
        std::optional<QByteArray> overflowingKey;
    } cases[] = {
        // Payload 7, whole on its page: header 4, key "k", type 1, value "v".
        {"a sound cell", QByteArray::fromHex("07 04 0f 01 0e") + "k\x01v", 1, std::nullopt},
        // Payload 1000, 39 bytes of it on the page, its chain broken at once.
        {"a sound cell that overflows", QByteArray::fromHex("8768 05 0f 01 810e") + "k\x01" + QByteArray(40, 'v'), 1, QByteArray("k")},
        {"a key of 2^63 bytes", QByteArray::fromHex("12 0c") + huge9 + QByteArray::fromHex("01 0e") + "kkkk\x01v", 0, std::nullopt},
        {"a record header of 2^63 bytes on a cell that overflows", QByteArray::fromHex("8768") + nearTop + QByteArray::fromHex("0f") + "k",
         0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = fileWithCell(c.cell);
        const QList<DefaultsSalvage::LeafRow> rows = DefaultsSalvage::pageRows(file);
        ASSERT_EQ(rows.size(), c.rows) << rows.value(0).key.toHex().toStdString();
        if (c.rows > 0) {
            EXPECT_EQ(rows.first().key, QByteArray("k"));
        }
        EXPECT_EQ(DefaultsSalvage::overflowingKey(file, 2, 0), c.overflowingKey);
    }
}
