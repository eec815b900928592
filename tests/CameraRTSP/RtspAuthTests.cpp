#include "CameraRTSP/RtspAuth.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

TEST(RtspAuth, ParsesChallenges)
{
    struct Case {
        std::optional<QString> header;
        RtspAuth expected;
    };
    const Case cases[] = {
        {std::nullopt, RtspAuth::none()},
        {QString(), RtspAuth::none()},
        {QStringLiteral("Bearer realm=\"x\""), RtspAuth::none()},
        {QStringLiteral("basic realm=\"cam\""), RtspAuth::basic()},
        {QStringLiteral("  Basic realm=\"cam\", Digest realm=\"cam\", nonce=\"n\""), RtspAuth::basic()},
        {QStringLiteral("Digest realm=\"IP Camera\", nonce=\"abc123\", qop=\"auth\", opaque=\"xyz\""),
         RtspAuth::digest(QStringLiteral("IP Camera"), QStringLiteral("abc123"), QStringLiteral("xyz"), QStringLiteral("auth"))},
        {QStringLiteral("Digest realm=\"a, b\", nonce=n1"), RtspAuth::digest(QStringLiteral("a, b"), QStringLiteral("n1"))},
        {QStringLiteral("Digest REALM = cam , Nonce=\"n\\\"x\""), RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("n\\x"))},
        {QStringLiteral("Digest realm=\"cam\""), RtspAuth::none()},
        {QStringLiteral("Digest stale, realm=\"cam\", nonce=\"n\""), RtspAuth::none()}, // "stale realm" swallows realm
        {QStringLiteral("Digest realm=\"cam\", nonce=\"n\", algorithm=SHA-256"), RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("n"))},
        {QStringLiteral("Digest"), RtspAuth::none()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(RtspAuth::parse(c.header), c.expected);
    }
}

TEST(RtspAuth, PrefersDigestWhenBothAreOffered)
{
    const QString basic = QStringLiteral("Basic realm=\"cam\"");
    const QString digest = QStringLiteral("Digest realm=\"cam\", nonce=\"n\"");
    EXPECT_EQ(RtspAuth::parse(QStringList{basic, digest}).kind, RtspAuth::Kind::digest);
    EXPECT_EQ(RtspAuth::parse(QStringList{digest, basic}).kind, RtspAuth::Kind::digest);
    EXPECT_EQ(RtspAuth::parse(QStringList{basic}).kind, RtspAuth::Kind::basic);
    EXPECT_EQ(RtspAuth::parse(QStringList{basic, QStringLiteral("Digest realm=\"cam\"")}).kind, RtspAuth::Kind::basic);
    EXPECT_EQ(RtspAuth::parse(QStringList{}).kind, RtspAuth::Kind::none);

    // Both challenges on one line, as RFC 7235 allows: Digest still wins.
    const RtspAuth combined = RtspAuth::parse(QStringList{basic + QStringLiteral(", ") + digest});
    EXPECT_EQ(combined, RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("n"), std::nullopt, std::nullopt));
    EXPECT_EQ(RtspAuth::parse(QStringList{QStringLiteral("Basic realm=\"a, Digest b\"")}).kind, RtspAuth::Kind::basic);
}

TEST(RtspAuth, AuthorizationValues)
{
    EXPECT_FALSE(RtspAuth::none().authorization(QStringLiteral("a"), QStringLiteral("b"), RtspMethod::describe, QStringLiteral("/"), 1));
    EXPECT_EQ(RtspAuth::basic().authorization(QStringLiteral("admin"), QStringLiteral("pässword"), RtspMethod::describe, QStringLiteral("/"), 1),
              QStringLiteral("Basic ") + QString::fromLatin1(QStringLiteral("admin:pässword").toUtf8().toBase64()));

    const RtspAuth digest = RtspAuth::digest(QStringLiteral("IP Camera"), QStringLiteral("abc123"), QStringLiteral("xyz"), QStringLiteral("auth"));
    const QString user = QStringLiteral("the admin");
    const QString uri = QStringLiteral("rtsp://192.0.2.5/stream");
    const QString ha1 = md5(user + QStringLiteral(":IP Camera:pw"));
    const QString ha2 = md5(QStringLiteral("DESCRIBE:") + uri);
    const auto value = digest.authorization(user, QStringLiteral("pw"), RtspMethod::describe, uri, 2);
    EXPECT_EQ(value, QStringLiteral("Digest username=\"the%20admin\", realm=\"IP Camera\", nonce=\"abc123\", uri=\"")
                         + uri + QStringLiteral("\", response=\"") + md5(ha1 + QStringLiteral(":abc123:") + ha2) + u'"');
    EXPECT_EQ(digest.authorization(user, QStringLiteral("pw"), RtspMethod::describe, uri, 99), value);
    EXPECT_NE(digest.authorization(user, QStringLiteral("pw"), RtspMethod::setup, uri, 2), value);
    EXPECT_NE(digest.authorization(user, QStringLiteral("pw"), RtspMethod::describe, uri + u'/', 2), value);
    // Known answer (RFC 2069 form): user "Mufasa", password "Circle Of Life".
    EXPECT_EQ(RtspAuth::digest(QStringLiteral("testrealm@host.com"), QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093"))
                  .authorization(QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"), RtspMethod::getParameter, QStringLiteral("/dir/index.html"), 1)
                  ->contains(md5(md5(QStringLiteral("Mufasa:testrealm@host.com:Circle Of Life")) + QStringLiteral(":dcd98b7102dd2f0e8b11d0f600bfb0c093:")
                                 + md5(QStringLiteral("GET_PARAMETER:/dir/index.html")))),
              true);
    EXPECT_EQ(digest.authorization(QStringLiteral("a@b:c/d?"), QString(), RtspMethod::play, uri, 1)->section(u',', 0, 0),
              QStringLiteral("Digest username=\"a@b:c/d?\""));
}

TEST(RtspAuth, LogDescriptionAndEquality)
{
    EXPECT_EQ(RtspAuth::none().logDescription(), QStringLiteral("none"));
    EXPECT_EQ(RtspAuth::basic().logDescription(), QStringLiteral("basic"));
    const RtspAuth full = RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("secret-nonce"), QStringLiteral("o"), QStringLiteral("auth"));
    EXPECT_EQ(full.logDescription(), QStringLiteral("digest realm=\"cam\" qop=auth opaquePresent=true"));
    EXPECT_EQ(RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("n")).logDescription(),
              QStringLiteral("digest realm=\"cam\" qop=none opaquePresent=false"));
    EXPECT_NE(full, RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("secret-nonce"), QStringLiteral("p"), QStringLiteral("auth")));
    EXPECT_NE(full, RtspAuth::digest(QStringLiteral("cam"), QStringLiteral("secret-nonce"), std::nullopt, QStringLiteral("auth")));
}
