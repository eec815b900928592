#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/AppleWebSignInResult.h"
#include "NimbraCore/DeviceDescription.h"
#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraCore/StoredAccount.h"

#include "JsonText.h"

#include <gtest/gtest.h>

using namespace nimbra;
using nimbra::test::object;

namespace {

// Every key of `full` is required: missing, null, of another type, or spelt in other capitals,
// the record does not decode.
template <typename Record>
void expectEveryKeyRequired(const QJsonObject& full)
{
    ASSERT_TRUE(Record::fromJson(full));
    for (const QString& key : full.keys()) {
        QJsonObject missing = full;
        missing.remove(key);
        QJsonObject otherCapitals = missing;
        otherCapitals.insert(key.toUpper(), full.value(key));
        QJsonObject null = full;
        null.insert(key, QJsonValue::Null);
        QJsonObject number = full;
        number.insert(key, 7);
        for (const QJsonObject& broken : {missing, otherCapitals, null, number}) {
            const auto decoded = Record::fromJson(broken);
            ASSERT_FALSE(decoded) << key.toStdString();
            EXPECT_EQ(decoded.error().path, key);
        }
    }
}

} // namespace

TEST(ServiceRecords, EveryFieldIsRequired)
{
    expectEveryKeyRequired<DeviceDescription>(
        object(R"({"id":"D","model":"PC","osVersion":"Debian 12","locale":"en_US"})"));
    expectEveryKeyRequired<AccountSummary>(object(R"({"accountID":"A","email":"e@x","name":"N"})"));
    expectEveryKeyRequired<StoredAccount>(
        object(R"({"accountID":"A","token":"t","appleUserID":"U","email":"e@x","name":"N"})"));
    expectEveryKeyRequired<DiagnosticReceipt>(object(R"({"id":"1","reference":"R-7","receivedAt":"now"})"));
    expectEveryKeyRequired<AppleWebSignInResult>(
        object(R"({"account":{"accountID":"A","email":"e@x","name":"N"},"appleUserID":"U"})"));
}

TEST(ServiceRecords, EncodeAndDecodeAgainUnchanged)
{
    const DeviceDescription device{QStringLiteral(" 0123456789 "), QStringLiteral("ThinkPad X1"),
                                   QStringLiteral("Debian GNU/Linux 12"), QStringLiteral("de_DE")};
    EXPECT_EQ(*json::write(device.toJson()),
              R"({"id":" 0123456789 ","locale":"de_DE","model":"ThinkPad X1","osVersion":"Debian GNU\/Linux 12"})");
    EXPECT_EQ(DeviceDescription::fromJson(device.toJson()), device);

    const AccountSummary account{QStringLiteral(""), QStringLiteral("Ann@Example.com "), QStringLiteral("Ann \u00e9")};
    EXPECT_EQ(AccountSummary::fromJson(account.toJson()), account);

    const StoredAccount stored{QStringLiteral("A-1"), QStringLiteral("tok"), QStringLiteral("001.abc"),
                               QStringLiteral("ann@example.com"), QStringLiteral("Ann")};
    EXPECT_EQ(StoredAccount::fromJson(stored.toJson()), stored);

    const DiagnosticReceipt receipt{QStringLiteral("S-9"), QStringLiteral("R-7"), QStringLiteral("yesterday, 5pm")};
    EXPECT_EQ(DiagnosticReceipt::fromJson(receipt.toJson()), receipt);
}

TEST(ServiceRecords, UnknownKeysAreIgnored)
{
    const auto account = StoredAccount::fromJson(
        object(R"({"accountID":"A","token":"","appleUserID":"U","email":"e","name":"N","Token":"x","more":{}})"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->token, QString());
}

TEST(StoredAccount, HasSessionExactlyWithAToken)
{
    StoredAccount account;
    EXPECT_FALSE(account.hasSession());
    for (const char* token : {"t", " ", "eyJhbGciOi"}) {
        account.token = QString::fromUtf8(token);
        EXPECT_TRUE(account.hasSession()) << token;
    }
}

TEST(DeviceDescription, ShortIDIsTheFirstEightCharacters)
{
    struct Case {
        const char16_t* id;
        const char16_t* shortID;
    };
    for (const Case& c : {
             Case{u"abc", u"abc"},
             Case{u"", u""},
             Case{u"01234567", u"01234567"},
             Case{u"0123456789", u"01234567"},
             Case{u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
                  u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"},
             Case{u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301x", u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"},
         }) {
        const DeviceDescription device{QString::fromUtf16(c.id), {}, {}, {}};
        EXPECT_EQ(device.shortID(), QString::fromUtf16(c.shortID)) << device.id.toStdString();
    }
}

TEST(AppleWebSignInResult, ReadsTheNestedAccount)
{
    const auto result = AppleWebSignInResult::fromJson(
        object(R"({"account":{"accountID":"A","email":"e@x","name":"N"},"appleUserID":"001.xyz","token":"x"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (AppleWebSignInResult{AccountSummary{"A", "e@x", "N"}, QStringLiteral("001.xyz")}));

    const auto noEmail = AppleWebSignInResult::fromJson(
        object(R"({"account":{"accountID":"A","name":"N"},"appleUserID":"001.xyz"})"));
    ASSERT_FALSE(noEmail);
    EXPECT_EQ(noEmail.error().path, QStringLiteral("account.email"));
}

TEST(DiagnosticReceipt, KeepsReceivedAtAsSent)
{
    for (const char* receivedAt : {"2025-03-04T05:06:07.250Z", "", "  4 March ", "1741064767"}) {
        QJsonObject json = object(R"({"id":"1","reference":"R"})");
        json.insert(QStringLiteral("receivedAt"), QString::fromUtf8(receivedAt));
        EXPECT_EQ(DiagnosticReceipt::fromJson(json)->receivedAt, QString::fromUtf8(receivedAt));
    }
}
