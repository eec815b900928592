#include "NimbraCore/NimbraToken.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace nimbra;

TEST(NimbraToken, RandomTokensAreFreshBase64URL)
{
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString first = NimbraToken::random();
    const QString second = NimbraToken::random();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);

    EXPECT_TRUE(NimbraToken::randomBytes(0).isEmpty());
    const QByteArray bytes = NimbraToken::randomBytes(64);
    EXPECT_EQ(bytes.size(), 64);
    EXPECT_NE(bytes, QByteArray(64, '\0'));
    EXPECT_NE(bytes, NimbraToken::randomBytes(64));
}

TEST(NimbraToken, Sha256Digests)
{
    // FIPS 180-4 test vectors.
    EXPECT_EQ(NimbraToken::sha256Hex(u"abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(NimbraToken::sha256Hex(QByteArray()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(NimbraToken::sha256Base64URL(u"abc"), QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));

    const QString text = QStringLiteral("Grüße 🎥");
    EXPECT_EQ(NimbraToken::sha256Hex(text), NimbraToken::sha256Hex(QByteArrayView(text.toUtf8())));
    EXPECT_EQ(NimbraToken::sha256Base64URL(text).size(), 43);
}

TEST(NimbraToken, OpaqueTokenForm)
{
    const auto letters = [](int count) { return QString(count, u'a'); };
    struct Case {
        QString text;
        bool opaque;
    };
    const Case cases[] = {
        {letters(31), false},
        {letters(32), true},
        {letters(128), true},
        {letters(129), false},
        {letters(20) + u'.' + letters(19), false},
        {letters(20) + u' ' + letters(19), false},
        {letters(20) + u'=' + letters(19), false},
        {letters(20) + u'\u00e9' + letters(19), false},
        {QStringLiteral("AZaz09-_") + letters(32), true},
        {NimbraToken::random(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NimbraToken::isOpaque(c.text), c.opaque) << c.text.toStdString();
}
