#include "NimbraCore/AppleWebSignIn.h"

#include "NimbraCore/NimbraToken.h"

#include <gtest/gtest.h>

using namespace nimbra;

namespace {

const QString kScheme = QStringLiteral("com.tessmor.orlentis.auth");
const QString kState = QStringLiteral("Zk9xQ2VhR0pYbVlyTjNGcVhYRUdwcUtMb3ZqcEZxZ0Y");
const QString kTicket = QStringLiteral("dGlja2V0LXRpY2tldC10aWNrZXQtdGlja2V0LXRpY2s");
const QString kNonce = QStringLiteral("bm9uY2Utbm9uY2Utbm9uY2Utbm9uY2Utbm9uY2Utbm9");

QString callback(const QString& query, const QString& prefix = kScheme + QStringLiteral("://callback"))
{
    return QString(query).replace(QStringLiteral("$STATE"), kState).replace(QStringLiteral("$TICKET"), kTicket)
        .prepend(prefix);
}

QString authorization(const QString& rest)
{
    return QString(rest)
        .replace(QStringLiteral("$STATE"), kState)
        .replace(QStringLiteral("$NONCEHASH"), NimbraToken::sha256Hex(kNonce))
        .replace(QStringLiteral("$NONCE"), kNonce);
}

} // namespace

TEST(AppleWebSignIn, CallbackGivesTicketOrCancellation)
{
    struct Case {
        QString url;
        std::optional<QString> ticket;
    };
    const Case cases[] = {
        {callback(QStringLiteral("?state=$STATE&ticket=$TICKET")), kTicket},
        {callback(QStringLiteral("?ticket=$TICKET&other=1&state=$STATE")), kTicket},
        {callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), QStringLiteral("COM.Tessmor.Orlentis.Auth://callback")),
         kTicket},
        {callback(QStringLiteral("?state=$STATE&error=cancelled")), std::nullopt},
        {callback(QStringLiteral("?state=$STATE&error=cancelled&ticket=$TICKET")), std::nullopt},
        {callback(QStringLiteral("?state=$STATE&error&ticket=$TICKET")), kTicket},
    };
    for (const auto& c : cases) {
        const auto result = AppleWebSignIn::ticket(c.url, kScheme, kState);
        ASSERT_TRUE(result) << c.url.toStdString();
        EXPECT_EQ(*result, c.ticket) << c.url.toStdString();
    }
}

TEST(AppleWebSignIn, CallbackRejections)
{
    const QString wrongCaseState = kState.toLower();
    const QString rejected[] = {
        // Anything but the configured scheme, host "callback", no path, user, port or fragment.
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), QStringLiteral("https://callback")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), QStringLiteral("//callback")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), kScheme + QStringLiteral("://Callback")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), kScheme + QStringLiteral("://evil")),
        callback(QStringLiteral("/?state=$STATE&ticket=$TICKET")),
        callback(QStringLiteral("/x?state=$STATE&ticket=$TICKET")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET#frag")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), kScheme + QStringLiteral("://callback:443")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), kScheme + QStringLiteral("://u@callback")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET"), kScheme + QStringLiteral("://u:p@callback")),
        callback(QString()),
        callback(QStringLiteral("?")),
        // The state must be ours, exactly and once; it is checked before a cancellation counts.
        callback(QStringLiteral("?ticket=$TICKET")),
        callback(QStringLiteral("?state&ticket=$TICKET")),
        callback(QStringLiteral("?state=$STATE&state=$STATE&ticket=$TICKET")),
        callback(QStringLiteral("?state=") + wrongCaseState + QStringLiteral("&ticket=$TICKET")),
        callback(QStringLiteral("?error=cancelled")),
        callback(QStringLiteral("?state=wrong&error=cancelled")),
        // Any other error, or a ticket that is not 43 base64url characters.
        callback(QStringLiteral("?state=$STATE&error=access_denied&ticket=$TICKET")),
        callback(QStringLiteral("?state=$STATE&error=&ticket=$TICKET")),
        callback(QStringLiteral("?state=$STATE&error=Cancelled")),
        callback(QStringLiteral("?state=$STATE")),
        callback(QStringLiteral("?state=$STATE&ticket")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET&ticket=$TICKET")),
        callback(QStringLiteral("?state=$STATE&ticket=$TICKET=")),
        callback(QStringLiteral("?state=$STATE&ticket=") + kTicket.chopped(1)),
        callback(QStringLiteral("?state=$STATE&ticket=") + kTicket.chopped(1) + u'.'),
        callback(QStringLiteral("?state=$STATE&ticket=") + kTicket.chopped(1) + u'+'),
        callback(QStringLiteral("?state=$STATE&ticket=") + kTicket.chopped(1) + QStringLiteral("%2B")),
        QStringLiteral("not a url"),
    };
    for (const QString& url : rejected) {
        const auto result = AppleWebSignIn::ticket(url, kScheme, kState);
        ASSERT_FALSE(result) << url.toStdString();
        EXPECT_EQ(result.error(), NimbraError::invalidResponse()) << url.toStdString();
    }
}

TEST(AppleWebSignIn, AuthorizationAddressChecks)
{
    const QString base = QStringLiteral("https://appleid.apple.com/auth/authorize");
    const QString passing[] = {
        authorization(base + QStringLiteral("?state=$STATE&nonce=$NONCEHASH")),
        authorization(base + QStringLiteral("/?client_id=com.tessmor&response_mode=form_post&nonce=$NONCEHASH&x&state=$STATE")),
        authorization(QStringLiteral("https://appleid.apple.com/auth/%61uthorize?state=$STATE&nonce=$NONCEHASH")),
    };
    for (const QString& url : passing)
        EXPECT_TRUE(AppleWebSignIn::validateAuthorizationURL(url, kState, NimbraToken::sha256Hex(kNonce)))
            << url.toStdString();

    const QString failing[] = {
        authorization(QStringLiteral("http://appleid.apple.com/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("HTTPS://appleid.apple.com/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://AppleID.apple.com/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://appleid.apple.com.evil/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://appleid.apple.com/auth/authorize//?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://appleid.apple.com/auth/other?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://appleid.apple.com:443/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(QStringLiteral("https://u@appleid.apple.com/auth/authorize?state=$STATE&nonce=$NONCEHASH")),
        authorization(base + QStringLiteral("?state=$STATE&nonce=$NONCEHASH#f")),
        authorization(base),
        authorization(base + QStringLiteral("?nonce=$NONCEHASH")),
        authorization(base + QStringLiteral("?state&nonce=$NONCEHASH")),
        authorization(base + QStringLiteral("?state=$STATE&nonce=$NONCE")),
        authorization(base + QStringLiteral("?state=$STATE")),
        authorization(base + QStringLiteral("?state=$STATE&nonce=$NONCEHASH&nonce=$NONCEHASH")),
        authorization(base + QStringLiteral("?state=$STATE&nonce=$NONCEHASH&x=1&x=1")),
        QStringLiteral("https://appleid.apple.com/auth/authorize?state=%zz"),
    };
    for (const QString& url : failing) {
        const auto result = AppleWebSignIn::validateAuthorizationURL(url, kState, NimbraToken::sha256Hex(kNonce));
        ASSERT_FALSE(result) << url.toStdString();
        EXPECT_EQ(result.error(), NimbraError::invalidResponse());
    }
}
