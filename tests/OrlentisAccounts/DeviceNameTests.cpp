#include "OrlentisAccounts/DeviceName.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

TEST(DeviceNameTest, ValidationMessagesInOrder)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("Office"), std::nullopt},
        {QStringLiteral("a\tb"), QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        {QStringLiteral("a\u007f"), QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        // The rule of every typed name: C1 controls and the line separator are refused too.
        {QStringLiteral("a\u0085b"), QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        {QStringLiteral("a\u009bb"), QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        {QStringLiteral("a\u2028b"), QStringLiteral("Remove tabs, line breaks, and other control characters.")},
        {QStringLiteral(" \u00a0\u3000\ufeff"), QStringLiteral("Enter a device name.")},
        {QString(60, u'x'), std::nullopt},
        {QStringLiteral("  ") + QString(60, u'x') + QStringLiteral(" "), std::nullopt},
        {QString(61, u'x'), QStringLiteral("This name is too long. Shorten it to continue.")},
        // Counted as every other name is, in user-perceived characters, not UTF-16 units.
        {QStringLiteral("🚪").repeated(31), std::nullopt},
        {QStringLiteral("🚪").repeated(60), std::nullopt},
        {QStringLiteral("🚪").repeated(61), QStringLiteral("This name is too long. Shorten it to continue.")},
        {QStringLiteral("ก้🚪").repeated(30), std::nullopt},
        {QStringLiteral("e\u0301").repeated(60), std::nullopt},
        {QStringLiteral("e\u0301").repeated(60) + QStringLiteral("x"), QStringLiteral("This name is too long. Shorten it to continue.")},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(DeviceName::validationMessage(name), expected) << name.toStdString();
}

TEST(DeviceNameTest, TruncateKeepsWholeCharactersAndTrims)
{
    EXPECT_EQ(DeviceName::truncate(QStringLiteral("  Office \u00a0")), QStringLiteral("Office"));
    EXPECT_EQ(DeviceName::truncate(QStringLiteral("line\nbreak")), QString());
    // U+0085 is not in the trimming set.
    EXPECT_EQ(DeviceName::trimmed(QStringLiteral("\u0085x\u0085")), QStringLiteral("\u0085x\u0085"));
    // Sixty whole characters stay, whatever their UTF-16 length; the sixty-first goes whole.
    const QString name = QString(59, u'x') + QStringLiteral("\U0001F600");
    EXPECT_EQ(name.size(), 61);
    EXPECT_EQ(DeviceName::truncate(name), name);
    EXPECT_EQ(DeviceName::truncate(name + QStringLiteral("\U0001F600")), name);
    EXPECT_EQ(DeviceName::truncate(QStringLiteral("ก้🚪").repeated(31)), QStringLiteral("ก้🚪").repeated(30));
    // The cut can leave a trailing blank, which is trimmed again.
    EXPECT_EQ(DeviceName::truncate(QString(59, u'x') + QStringLiteral(" yz")), QString(59, u'x'));
}

} // namespace
