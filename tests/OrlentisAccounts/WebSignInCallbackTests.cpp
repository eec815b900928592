#include "OrlentisAccounts/AppleWebSignIn.h"

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kCallbackTicket = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z"); // 43

enum class Outcome { ticket, cancelled, invalid, expired };

Outcome outcome(const QString& url)
{
    const auto result = AppleWebSignIn::ticket(url, QStringLiteral("S1"));
    if (result)
        return *result ? Outcome::ticket : Outcome::cancelled;
    return std::holds_alternative<AppleWebSignIn::AttemptExpired>(result.error()) ? Outcome::expired : Outcome::invalid;
}

} // namespace

TEST(WebSignInCallbackTests, ChecksEveryPartInOrder)
{
    const QString base = QStringLiteral("com.tessmor.orlentis.auth://callback");
    const std::pair<QString, Outcome> cases[] = {
        {base + "?state=S1&ticket=" + kCallbackTicket, Outcome::ticket},
        {base + "?state=S1&ticket=" + kCallbackTicket + "&extra=1", Outcome::ticket},
        {"Com.tessmor.orlentis.auth://callback?state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {"com.tessmor.orlentis.auth://Callback?state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {base + "/?state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {"com.tessmor.orlentis.auth://callback:80?state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {"com.tessmor.orlentis.auth://u@callback?state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {base + "?state=S1&ticket=" + kCallbackTicket + "#f", Outcome::invalid},
        {base, Outcome::invalid},
        {base + "?", Outcome::invalid},
        {base + "?state=S1&state=S1&ticket=" + kCallbackTicket, Outcome::invalid},
        {base + "?state=S1&error=cancelled&ticket=" + kCallbackTicket, Outcome::cancelled},
        {base + "?state=S1&error&ticket=" + kCallbackTicket, Outcome::ticket},
        {base + "?state=S1&error=denied", Outcome::invalid},
        {base + "?error=cancelled", Outcome::expired},
        {base + "?state=OLD&error=denied", Outcome::expired},
        {base + "?state=OLD&ticket=" + kCallbackTicket, Outcome::invalid},
        {base + "?state=S1&ticket=" + kCallbackTicket.left(42), Outcome::invalid},
        {base + "?state=S1&ticket=" + kCallbackTicket + "A", Outcome::invalid},
        {base + "?state=S1&ticket=" + kCallbackTicket.left(42) + "%2B", Outcome::invalid},
        {base + "?state=S1&ticket=" + kCallbackTicket.left(42) + "=", Outcome::invalid},
        {base + "?state=S1&ticket", Outcome::invalid},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(outcome(url), expected) << url.toStdString();
    EXPECT_EQ(*AppleWebSignIn::ticket(base + "?state=S1&ticket=" + kCallbackTicket, "S1").value(), kCallbackTicket);
}
