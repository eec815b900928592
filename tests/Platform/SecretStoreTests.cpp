#include "Platform/SecretStore.h"

#include "NimbraCore/ProcessWide.h"
#include "Support/KeyringSession.h"

#include <gtest/gtest.h>

using namespace orlentis;
using orlentis::test::KeyringSession;

namespace {

std::optional<QByteArray> stored(const QString& service, const QString& account)
{
    auto read = SecretStore::read(service, account);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message().toStdString());
    return read ? *read : std::nullopt;
}

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KeyringSession::toolsInstalled())
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        m_keyring = KeyringSession::start();
        ASSERT_TRUE(m_keyring) << "the test keyring did not start";
    }
    KeyringSession* m_keyring = nullptr;
};

// The calls made at once wait for the background connection (no second connection, no deadlock)
// and see the keyring as usual.
TEST_F(SecretStoreTest, CallsMadeWhileTheBackgroundConnectionOpensWaitForIt)
{
    const QString service = QStringLiteral("com.tessmor.Orlentis.test");
    SecretStore::connectInBackground();
    SecretStore::connectInBackground();
    EXPECT_EQ(stored(service, QStringLiteral("early")), std::optional<QByteArray>{});
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("early"), QStringLiteral("Early item"), "soon"));
    EXPECT_EQ(stored(service, QStringLiteral("early")), std::optional<QByteArray>("soon"));
    EXPECT_TRUE(SecretStore::remove(service, QStringLiteral("early")));
}

TEST_F(SecretStoreTest, RoundTripsThroughTheKeyringAndSecretTool)
{
    const QString service = QStringLiteral("com.tessmor.Orlentis.test");
    EXPECT_EQ(stored(service, QStringLiteral("roundtrip")), std::optional<QByteArray>{});

    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("roundtrip"), QStringLiteral("Test item"), "first"));
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("roundtrip"), QStringLiteral("Test item"), "s3cret"));
    EXPECT_EQ(stored(service, QStringLiteral("roundtrip")), std::optional<QByteArray>("s3cret"));
    // A peer sees one item under the same attributes.
    EXPECT_EQ(m_keyring->run(QStringLiteral("secret-tool"),
                             {QStringLiteral("lookup"), QStringLiteral("service"), service, QStringLiteral("account"),
                              QStringLiteral("roundtrip")}),
              std::optional<QByteArray>("s3cret"));
    const auto listed = m_keyring->run(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                                       QStringLiteral("service"), service,
                                                                       QStringLiteral("account"), QStringLiteral("roundtrip")});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->count("label = "), 1) << "the second write replaces the first: " << listed->toStdString();
    // And a secret a peer stored is read back.
    ASSERT_TRUE(m_keyring->run(QStringLiteral("secret-tool"),
                               {QStringLiteral("store"), QStringLiteral("--label=peer"), QStringLiteral("service"), service,
                                QStringLiteral("account"), QStringLiteral("peer")},
                               "from a peer"));
    EXPECT_EQ(stored(service, QStringLiteral("peer")), std::optional<QByteArray>("from a peer"));
    // Our write takes the place of whatever a peer stored under the same service and account,
    // also after the peer wrote again over ours: one item remains.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(SecretStore::write(service, QStringLiteral("peer"), QStringLiteral("Ours"), "ours"));
        ASSERT_TRUE(m_keyring->run(QStringLiteral("secret-tool"),
                                   {QStringLiteral("store"), QStringLiteral("--label=peer"), QStringLiteral("service"),
                                    service, QStringLiteral("account"), QStringLiteral("peer")},
                                   "from a peer"));
    }
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("peer"), QStringLiteral("Ours"), "ours"));
    const auto afterOurs = m_keyring->run(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                                          QStringLiteral("service"), service,
                                                                          QStringLiteral("account"), QStringLiteral("peer")});
    ASSERT_TRUE(afterOurs);
    EXPECT_EQ(afterOurs->count("label = "), 1) << afterOurs->toStdString();
    EXPECT_EQ(stored(service, QStringLiteral("peer")), std::optional<QByteArray>("ours"));

    ASSERT_TRUE(SecretStore::remove(service, QStringLiteral("roundtrip")));
    EXPECT_EQ(stored(service, QStringLiteral("roundtrip")), std::optional<QByteArray>{});
    EXPECT_TRUE(SecretStore::remove(service, QStringLiteral("roundtrip"))) << "removing nothing succeeds";
}

TEST_F(SecretStoreTest, KeepsBinarySecretsByteForByte)
{
    const QByteArray secret("\x00\xff\x01 binary", 10);
    ASSERT_TRUE(SecretStore::write(QStringLiteral("com.tessmor.Orlentis.test"), QStringLiteral("binary"),
                                   QStringLiteral("Binary"), secret));
    EXPECT_EQ(stored(QStringLiteral("com.tessmor.Orlentis.test"), QStringLiteral("binary")),
              std::optional<QByteArray>(secret));
}

TEST_F(SecretStoreTest, ALockedKeyringIsAFailureAndNeverPrompts)
{
    const QString service = QStringLiteral("com.tessmor.Orlentis.test");
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("locked"), QStringLiteral("Locked item"), "kept"));
    ASSERT_TRUE(m_keyring->lockDefaultCollection());

    const auto read = SecretStore::read(service, QStringLiteral("locked"));
    ASSERT_FALSE(read) << "a locked item must not read as absent";
    EXPECT_EQ(read.error().kind, SecretStoreError::Kind::locked);
    EXPECT_EQ(read.error().message(), QStringLiteral("The keyring is locked."));

    const auto written = SecretStore::write(service, QStringLiteral("new"), QStringLiteral("New item"), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, SecretStoreError::Kind::locked);
    const auto removed = SecretStore::remove(service, QStringLiteral("locked"));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, SecretStoreError::Kind::locked);
    // An absent item in a locked keyring cannot be told from a present one; nothing matches, so
    // nothing is claimed.
    EXPECT_FALSE(m_keyring->promptWasRequested()) << m_keyring->busLog().toStdString();
}

// What the test main does between two cases gives the next case the keyring of a fresh process:
// unlocked and without the items an earlier case left.
TEST_F(SecretStoreTest, TheNextCaseFindsTheKeyringAsAFreshProcessWould)
{
    const QString service = QStringLiteral("com.tessmor.Orlentis.test");
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("left"), QStringLiteral("Left behind"), "old"));
    ASSERT_TRUE(m_keyring->lockDefaultCollection());
    ASSERT_FALSE(SecretStore::write(service, QStringLiteral("left"), QStringLiteral("Left behind"), "new"));

    nimbra::ProcessWideInstances::forgetAll();
    m_keyring = KeyringSession::start();
    ASSERT_TRUE(m_keyring) << "the keyring was not restored";
    EXPECT_EQ(stored(service, QStringLiteral("left")), std::optional<QByteArray>{});
    ASSERT_TRUE(SecretStore::write(service, QStringLiteral("next"), QStringLiteral("Next case"), "fresh"));
    EXPECT_EQ(stored(service, QStringLiteral("next")), std::optional<QByteArray>("fresh"));
}

} // namespace
