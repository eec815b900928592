#include "PeerProtocol/CameraPeerStreamID.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

TEST(CameraPeerStreamID, ReportsTheFirstBrokenRule)
{
    const QString letters65(65, u'a');
    const struct {
        QString value;
        const char* message; // nullptr: valid
        const char* scalar = nullptr;
    } cases[] = {
        {QString(), "Stream ID cannot be empty"},
        {QStringLiteral("   "), "Stream ID cannot have leading or trailing whitespace"},
        {QStringLiteral(" a"), "Stream ID cannot have leading or trailing whitespace"},
        {QStringLiteral("a\n"), "Stream ID cannot have leading or trailing whitespace"},
        {QStringLiteral("a\u00a0"), "Stream ID cannot have leading or trailing whitespace"},
        {QStringLiteral("a b"), "Stream ID segment contains an unsupported character", "32"},
        {QStringLiteral("a//b"), "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {QStringLiteral("/a"), "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {QStringLiteral("a/"), "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {QStringLiteral("/"), "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {QStringLiteral("a/b/c/d/e/f/g/h"), nullptr},
        {QStringLiteral("a/b/c/d/e/f/g/h/i"), "Stream ID must contain 1-8 non-empty slash-separated segments"},
        {QStringList(4, QString(63, u'x')).join(u'/'), nullptr},
        {QString(256, u'x'), "Stream ID exceeds 255 characters"},
        {QString(64, u'x'), nullptr},
        {letters65, "Stream ID segment exceeds 64 characters"},
        {QStringLiteral("a!/") + letters65, "Stream ID segment contains an unsupported character", "33"},
        {QStringLiteral("caf\u00e9"), "Stream ID segment contains an unsupported character", "233"},
        {QStringLiteral("cafe\u0301"), "Stream ID segment contains an unsupported character", "769"},
        {QStringLiteral("cam-1_main:0.1/Sub.Stream"), nullptr},
    };
    for (const auto& c : cases) {
        const auto made = CameraPeerStreamID::make(c.value);
        if (!c.message) {
            ASSERT_TRUE(made.has_value()) << c.value.toStdString() << ": " << made.error().message.toStdString();
            EXPECT_EQ(CameraPeerStreamID::fromJson(made->toJson())->rawValue(), c.value);
            continue;
        }
        ASSERT_FALSE(made.has_value()) << c.value.toStdString();
        EXPECT_EQ(made.error().code, CameraPeerErrorCode::invalidStreamID);
        EXPECT_EQ(made.error().field, QStringLiteral("streamID"));
        EXPECT_EQ(made.error().message, QString::fromUtf8(c.message)) << c.value.toStdString();
        if (c.scalar) {
            EXPECT_EQ(made.error().details.at(QStringLiteral("unicodeScalar")), QString::fromUtf8(c.scalar));
        }
    }
    // The combining accent counts as part of one character for the length rules.
    EXPECT_EQ(CameraPeerStreamID::make(QString(64, u'x') + QStringLiteral("e\u0301")).error().message,
              QStringLiteral("Stream ID segment exceeds 64 characters"));
    EXPECT_EQ(CameraPeerStreamID::make(QString(63, u'x') + QStringLiteral("e\u0301")).error().details.at(QStringLiteral("unicodeScalar")),
              QStringLiteral("769"));
    EXPECT_TRUE(CameraPeerStreamID::make(QString()).error().details.empty());
    EXPECT_EQ(CameraPeerStreamID::make(QStringLiteral("a b")).error().details.at(QStringLiteral("segment")), QStringLiteral("a b"));
}

} // namespace
