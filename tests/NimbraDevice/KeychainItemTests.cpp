#include "NimbraDevice/KeychainItem.h"

#include "Support/LogCapture.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace nimbra;
using orlentis::test::LogCapture;

namespace {

// Two stores with the keychain's contract, and a switch for a build without the preferred one.
struct MemoryKeychain {
    struct Item {
        QByteArray data;
        QString label;
    };
    QMap<QString, Item> stores[2]; // [0] login, [1] preferred
    bool preferredAvailable = true;
    std::int32_t readStatus = 0; // forced status of reads of the preferred store
    std::int32_t loginRemoveStatus = 0;

    KeychainCalls calls()
    {
        KeychainCalls calls;
        const auto key = [](const KeychainQuery& query) { return query.service + u'|' + query.account; };
        calls.copyMatching = [this, key](const KeychainQuery& query) -> std::pair<std::int32_t, std::optional<QByteArray>> {
            if (query.dataProtection && !preferredAvailable)
                return {KeychainFailure::kMissingEntitlement, std::nullopt};
            if (query.dataProtection && readStatus != 0)
                return {readStatus, std::nullopt};
            const auto& store = stores[query.dataProtection];
            if (!store.contains(key(query)))
                return {KeychainFailure::kItemNotFound, std::nullopt};
            return {0, store[key(query)].data};
        };
        calls.update = [this, key](const KeychainQuery& query, const QByteArray& data) -> std::int32_t {
            if (query.dataProtection && !preferredAvailable)
                return KeychainFailure::kMissingEntitlement;
            auto& store = stores[query.dataProtection];
            if (!store.contains(key(query)))
                return KeychainFailure::kItemNotFound;
            store[key(query)].data = data;
            return 0;
        };
        calls.add = [this, key](const KeychainQuery& query, const QByteArray& data) -> std::int32_t {
            if (query.dataProtection && !preferredAvailable)
                return KeychainFailure::kMissingEntitlement;
            stores[query.dataProtection].insert(key(query), Item{data, query.label});
            return 0;
        };
        calls.remove = [this, key](const KeychainQuery& query) -> std::int32_t {
            if (query.dataProtection && !preferredAvailable)
                return KeychainFailure::kMissingEntitlement;
            if (!query.dataProtection && loginRemoveStatus != 0)
                return loginRemoveStatus;
            return stores[query.dataProtection].remove(key(query)) ? 0 : KeychainFailure::kItemNotFound;
        };
        return calls;
    }
};

} // namespace

TEST(KeychainItem, SavesInThePreferredStoreAndKeepsTheFirstLabel)
{
    MemoryKeychain keychain;
    KeychainItem item(QStringLiteral("svc"), QStringLiteral("account"), QStringLiteral("First label"), keychain.calls());
    keychain.stores[0].insert(QStringLiteral("svc|account"), {"old", "old label"});

    EXPECT_EQ(item.read().value_or(std::nullopt), std::optional<QByteArray>("old")); // found only in the fallback store
    ASSERT_EQ(item.save("one").value(), KeychainItem::Location::dataProtection);
    EXPECT_FALSE(keychain.stores[0].contains(QStringLiteral("svc|account"))) << "the stale copy is removed";
    item.label = QStringLiteral("Second label");
    ASSERT_TRUE(item.save("two"));
    EXPECT_EQ(keychain.stores[1][QStringLiteral("svc|account")].label, QStringLiteral("First label"));
    const auto found = item.readWithLocation();
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->first, "two");
    EXPECT_EQ((*found)->second, KeychainItem::Location::dataProtection);

    ASSERT_TRUE(item.write(std::nullopt));
    EXPECT_EQ(item.read().value_or(std::nullopt), std::optional<QByteArray>());
    LogCapture log(QStringLiteral("keychain"));
    EXPECT_TRUE(item.write(std::nullopt)) << "deleting an absent item is no error";
    EXPECT_TRUE(log.containing(QStringLiteral("failed")).isEmpty());
}

TEST(KeychainItem, FallsBackWhenThePreferredStoreIsNotAvailable)
{
    MemoryKeychain keychain;
    keychain.preferredAvailable = false;
    KeychainItem item(QStringLiteral("svc"), QStringLiteral("account"), QStringLiteral("Label"), keychain.calls());
    LogCapture log(QStringLiteral("keychain"));
    EXPECT_EQ(item.save("data").value(), KeychainItem::Location::login);
    EXPECT_EQ(log.containing(QStringLiteral("using the login keychain for account")).size(), 1);
    EXPECT_EQ(item.read().value_or(std::nullopt), std::optional<QByteArray>("data"));
}

TEST(KeychainItem, FailsOnALockedStoreWithoutLookingFurther)
{
    MemoryKeychain keychain;
    keychain.readStatus = KeychainFailure::kLocked;
    keychain.stores[0].insert(QStringLiteral("svc|account"), {"fallback", "label"});
    KeychainItem item(QStringLiteral("svc"), QStringLiteral("account"), QStringLiteral("Label"), keychain.calls());
    LogCapture log(QStringLiteral("keychain"));

    const auto read = item.read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().status(), KeychainFailure::kLocked);
    EXPECT_EQ(read.error().errorDescription(), QStringLiteral("Keychain: The keyring is locked. (-25308)"));
    const QStringList failed = log.containing(QStringLiteral("Reading account from the data-protection keychain failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].endsWith(QStringLiteral("Keychain OSStatus=-25308"))) << failed[0].toStdString();
    EXPECT_TRUE(log.containing(QStringLiteral("login")).isEmpty()) << "the fallback store is not consulted";
}

TEST(KeychainItem, WarnsWhenAStaleCopyStays)
{
    MemoryKeychain keychain;
    keychain.loginRemoveStatus = KeychainFailure::kInternal;
    KeychainItem item(QStringLiteral("svc"), QStringLiteral("account"), QStringLiteral("Label"), keychain.calls());
    LogCapture log(QStringLiteral("keychain"));
    EXPECT_EQ(item.save("data").value(), KeychainItem::Location::dataProtection);
    EXPECT_EQ(log.containing(QStringLiteral("A stale login-keychain copy of account remains")).size(), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("data\"")) || line.contains(QStringLiteral("svc")));
}

TEST(KeychainItem, NamesLocationsByTheirWords)
{
    EXPECT_EQ(KeychainItem::rawValue(KeychainItem::Location::login), QStringLiteral("login"));
    EXPECT_EQ(KeychainItem::locationFromRawValue(u"data-protection"), KeychainItem::Location::dataProtection);
    EXPECT_FALSE(KeychainItem::locationFromRawValue(u"Login").has_value());
}
