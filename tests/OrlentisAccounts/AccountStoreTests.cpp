#include "OrlentisAccounts/AccountStore.h"

#include "Support/KeyringSession.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::KeyringSession;

namespace {

const StoredAccount kAccount{.accountID = "ACCOUNT1", .token = "SESSION", .appleUserID = "U", .name = "Pat"};

class AccountStoreTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KeyringSession::toolsInstalled())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        keyring = KeyringSession::start();
        ASSERT_NE(keyring, nullptr);
        service = QStringLiteral("com.tessmor.Orlentis.account.test.")
                  + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(KeychainAccountStore(service).save(std::nullopt));
    }

    KeyringSession* keyring = nullptr;
    QString service;
};

} // namespace

TEST_F(AccountStoreTests, SavesLoadsAndRemovesTheAccountInTheKeyring)
{
    KeychainAccountStore store(service);
    EXPECT_EQ(store.load().value(), std::nullopt);
    ASSERT_TRUE(store.save(kAccount));
    EXPECT_EQ(store.load().value(), kAccount);
    const auto peer = keyring->run("secret-tool", {"lookup", "service", service, "account", "session"});
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->contains("\"accountID\":\"ACCOUNT1\""));
    ASSERT_TRUE(store.save(std::nullopt));
    EXPECT_EQ(store.load().value(), std::nullopt);
    EXPECT_TRUE(store.save(std::nullopt));
}

TEST_F(AccountStoreTests, AnUnreadableRecordIsIgnoredAndLeftInPlace)
{
    KeychainAccountStore store(service);
    for (const QByteArray& data : {QByteArray("{}"), QByteArray(R"({"accountID":"A","token":"T"})")}) {
        ASSERT_TRUE(store.blob().write(data));
        orlentis::test::LogCapture log(QStringLiteral("account"));
        EXPECT_EQ(store.load().value(), std::nullopt);
        EXPECT_EQ(log.containing("The stored account could not be decoded and is ignored").size(), 1);
        EXPECT_EQ(store.blob().read().value(), data);
    }
}

TEST(InMemoryAccountStoreTests, SharesItsValue)
{
    auto store = std::make_shared<InMemoryAccountStore>();
    std::shared_ptr<AccountStore> other = store;
    EXPECT_EQ(store->load().value(), std::nullopt);
    ASSERT_TRUE(other->save(kAccount));
    EXPECT_EQ(store->load().value(), kAccount);
    ASSERT_TRUE(store->save(std::nullopt));
    EXPECT_EQ(other->load().value(), std::nullopt);
}
