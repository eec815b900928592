#include "CameraPersistence/BinaryPropertyList.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

using Dictionary = BinaryPropertyList::Dictionary;

const nimbra::Date kDate = nimbra::Date::fromSecondsSinceReferenceDate(789000123.25);

// Runs Python's own plistlib, the reference reader and writer of the format.
QByteArray runPython(const QString& script, const QByteArray& input)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!python.waitForStarted())
        return {};
    python.write(input);
    python.closeWriteChannel();
    python.waitForFinished();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput().trimmed();
}

TEST(BinaryPropertyListTest, RoundTripsEveryKindAndCountWidth)
{
    const Dictionary dictionary{
        {"ascii", QStringLiteral("plain text")},
        {"wide", QStringLiteral("Kamera \u00fcber der T\u00fcr \U0001F4F7")},
        {"empty", QByteArray()},
        {"fourteen", QByteArray(14, 'a')},
        {"fifteen", QByteArray(15, 'b')},
        {"twoByteCount", QByteArray(300, 'c')},
        {"fourByteCount", QByteArray(70'000, 'd')},
        {"date", kDate},
        {"negativeDate", nimbra::Date::fromSecondsSinceReferenceDate(-1.5)},
        {QStringLiteral("k\u00e9y"), QByteArray("x")},
    };
    EXPECT_EQ(BinaryPropertyList::decode(BinaryPropertyList::encode(dictionary)), dictionary);
    EXPECT_EQ(BinaryPropertyList::decode(BinaryPropertyList::encode({})), Dictionary{});
}

TEST(BinaryPropertyListTest, PlistlibReadsWhatWeWrite)
{
    const QByteArray jpeg = QByteArray(70'000, '\xd8').prepend("\xff\xd8");
    const QByteArray bytes = BinaryPropertyList::encode(
        {{"jpegData", jpeg}, {"capturedAt", kDate}, {"name", QStringLiteral("T\u00fcr")}});
    const QByteArray output = runPython(QStringLiteral(
        "import plistlib,sys,datetime,hashlib\n"
        "p = plistlib.loads(sys.stdin.buffer.read())\n"
        "assert p.keys() == {'jpegData','capturedAt','name'}\n"
        "print(len(p['jpegData']), hashlib.sha256(p['jpegData']).hexdigest(),\n"
        "      (p['capturedAt'] - datetime.datetime(2001,1,1)).total_seconds(), p['name'].encode().hex())"), bytes);
    const QByteArray expected = QByteArray::number(jpeg.size()) + ' '
                                + QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex()
                                + " 789000123.25 " + QStringLiteral("T\u00fcr").toUtf8().toHex();
    EXPECT_EQ(output, expected);
}

TEST(BinaryPropertyListTest, ReadsWhatPlistlibWrites)
{
    const QByteArray written = runPython(QStringLiteral(
        "import plistlib,sys,datetime\n"
        "d = {'jpegData': bytes(range(256)) * 3, 'capturedAt': datetime.datetime(2024,5,1,12,30,15,250000),\n"
        "     'note': 'caf\u00e9 \u2615', 'id': 'A'}\n"
        "sys.stdout.write(plistlib.dumps(d, fmt=plistlib.FMT_BINARY).hex())"), {});
    QByteArray range;
    for (int i = 0; i < 256; ++i)
        range.append(char(i));
    const Dictionary expected{
        {"jpegData", range.repeated(3)},
        {"capturedAt", nimbra::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 30, 15, 250), QTimeZone::utc()))},
        {"note", QStringLiteral("caf\u00e9 \u2615")},
        {"id", QStringLiteral("A")},
    };
    EXPECT_EQ(BinaryPropertyList::decode(QByteArray::fromHex(written)), expected);
}

// A valid file with one change at `offset` from the start (or from the end when negative).
QByteArray patched(QByteArray bytes, qsizetype offset, QByteArrayView replacement)
{
    if (offset < 0)
        offset += bytes.size();
    bytes.replace(offset, replacement.size(), replacement.toByteArray());
    return bytes;
}

TEST(BinaryPropertyListTest, RefusesCorruptFiles)
{
    // Objects: the dictionary at 8, its key "k" at 11, its 20 bytes of data at 13; table at 36.
    // Byte for byte what plistlib writes for {'k': b'v' * 20}.
    const QByteArray valid = BinaryPropertyList::encode({{"k", QByteArray(20, 'v')}});
    ASSERT_EQ(valid.toHex().toStdString(), "62706c6973743030d10102516b4f1014" + QByteArray(20, 'v').toHex().toStdString()
                                               + "080b0d0000000000000101000000000000000300000000000000000000000000000024");
    const QByteArray ff8(8, '\xff');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"wrong magic", patched(valid, 0, "bplist01")},
        {"offset size 3", patched(valid, -26, "\x03")},
        {"reference size 0", patched(valid, -25, QByteArrayView("\x00", 1))},
        {"no objects", patched(valid, -24, QByteArrayView("\0\0\0\0\0\0\0\0", 8))},
        {"object count past the table", patched(valid, -24, QByteArrayView("\0\0\0\0\0\0\0\x04", 8))},
        {"huge object count", patched(valid, -24, "\x7f\xff\xff\xff\xff\xff\xff\xff")},
        {"top object out of range", patched(valid, -16, QByteArrayView("\0\0\0\0\0\0\0\x03", 8))},
        {"table offset in the trailer", patched(valid, -8, QByteArrayView("\0\0\0\0\0\0\0\x30", 8))},
        {"table offset in the header", patched(valid, -8, QByteArrayView("\0\0\0\0\0\0\0\x02", 8))},
        {"huge table offset", patched(valid, -8, ff8)},
        {"object offset into the table", patched(valid, 37, "\x24")},
        {"object offset into the header", patched(valid, 36, "\x01")},
        {"top object not a dictionary", patched(valid, 8, "\x51")},
        {"dictionary count past the objects", patched(valid, 8, "\xd9")},
        {"dictionary with huge extended count", patched(valid, 8, "\xdf\x13" + ff8)},
        {"dictionary holding itself", patched(valid, 10, QByteArrayView("\x00", 1))},
        {"key reference out of range", patched(valid, 9, "\x09")},
        {"key is data", patched(valid, 11, "\x41")},
        {"string longer than the objects", patched(valid, 11, "\x5f\x10\x40")},
        {"data longer than the objects", patched(valid, 13, "\x4f\x10\x40")},
        {"data with huge extended count", patched(valid, 13, "\x4f\x13" + ff8)},
        {"extended count not an integer", patched(valid, 13, "\x4f\x41")},
        {"non-ASCII byte in an ASCII string", patched(valid, 12, "\xe9")},
        {"unsupported kind", patched(valid, 13, "\x08")},
        // Two entries whose key references both name the first key.
        {"repeated key", patched(BinaryPropertyList::encode({{"a", QByteArray("x")}, {"b", QByteArray("y")}}), 10, "\x01")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(BinaryPropertyList::decode(c.bytes).has_value()) << c.name;
}

TEST(BinaryPropertyListTest, SurvivesEveryTruncationAndByteFlip)
{
    const QByteArray valid = BinaryPropertyList::encode(
        {{"jpegData", QByteArray(600, 'j')}, {"capturedAt", kDate}, {"n", QStringLiteral("\u00fc")}});
    for (qsizetype size = 0; size < valid.size(); ++size)
        EXPECT_FALSE(BinaryPropertyList::decode(valid.first(size)).has_value()) << size;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        for (const char value : {'\x00', '\x0f', '\x7f', '\xff'}) {
            QByteArray flipped = valid;
            flipped[i] = value;
            (void)BinaryPropertyList::decode(flipped); // must neither crash nor read out of bounds
        }
    }
}

TEST(BinaryPropertyListTest, RefusesDatesThatAreNotNumbers)
{
    const QByteArray valid = BinaryPropertyList::encode({{"d", kDate}});
    EXPECT_FALSE(BinaryPropertyList::decode(patched(valid, 14, QByteArrayView("\x7f\xf8\0\0\0\0\0\0", 8))).has_value());
}

} // namespace
