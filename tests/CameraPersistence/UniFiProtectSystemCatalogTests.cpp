#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"

#include "CatalogTestSupport.h"

using namespace orlentis;
using test::at;
using test::finished;
using test::kCatalogSpace;
using test::kOtherCatalogSpace;

namespace {

const QUuid kS1 = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kS2 = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kS3 = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");

UniFiProtectSystemRecord console(const QUuid& id, const QString& host, double createdAt = 10,
                                 const QString& name = "UniFi Protect", std::int64_t port = 443)
{
    return UniFiProtectSystemRecord::make(id, name, host, port, "viewer", "secret", std::nullopt, std::nullopt,
                                          at(createdAt), at(createdAt));
}

class UniFiProtectSystemCatalogTest : public test::CatalogFixture {
protected:
    QString key(const SpaceID& space = kCatalogSpace) const { return sharedKey("unifi.protect.systems.v1", space); }
    // (id, host, name, updatedAt) per stored system, in stored order.
    QList<std::tuple<QString, QString, QString, double>> stored() const
    {
        QList<std::tuple<QString, QString, QString, double>> systems;
        for (const auto& value : storedDocument(key()).array()) {
            const QJsonObject o = value.toObject();
            systems.append({o.value(u"id").toString(), o.value(u"host").toString(), o.value(u"name").toString(),
                            o.value(u"updatedAt").toDouble()});
        }
        return systems;
    }
    // Marks the stored bytes so that a rewrite shows.
    void markStored() { storeRaw(key(), db->dataValue(key()).value_or("[]").append(' ')); }
    bool rewritten() const { return !db->dataValue(key()).value_or(" ").endsWith(' '); }
    std::unique_ptr<UniFiProtectSystemCatalog> makeCatalog()
    {
        return std::make_unique<UniFiProtectSystemCatalog>(spaceStore(), clock);
    }

    test::LogCapture log{QStringLiteral("UniFiProtectSystems")};
    std::unique_ptr<UniFiProtectSystemCatalog> catalog = makeCatalog();
};

TEST_F(UniFiProtectSystemCatalogTest, ReadsOldestFirstAndDropsUnreadableSystems)
{
    EXPECT_TRUE(catalog->systems().isEmpty());
    EXPECT_EQ(log.containing("Initialized with 0 cached UniFi Protect system record(s) space=" + kCatalogSpace.rawValue).size(), 1);

    QJsonArray array{console(kS1, "10.0.0.3", 30).toJson(), console(kS2, "10.0.0.1", 10).toJson(),
                     QJsonObject{{"id", "broken"}}, console(kS3, "10.0.0.2", 10).toJson()};
    storeRaw(key(), QJsonDocument(array).toJson());
    catalog = makeCatalog();
    QStringList hosts;
    for (const auto& system : catalog->systems())
        hosts.append(system.host);
    EXPECT_EQ(hosts, (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"})); // equal dates keep their stored order
    EXPECT_FALSE(store->quarantineKeys(spaceStore().shared(LibraryKeys::uniFiProtectSystems())).isEmpty());
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

TEST_F(UniFiProtectSystemCatalogTest, UpsertReplacesTheMatchingSystemOrAppends)
{
    EXPECT_TRUE(finished(catalog->upsert(console(kS1, "unvr.local"))));
    EXPECT_EQ(log.containing("Added UniFi Protect system id=AAAAAAAA-0000-4000-8000-000000000001 host=unvr.local").size(), 1);
    markStored();
    const qsizetype linesBefore = log.lines().size();

    // A copy that differs only in updatedAt: nothing to write.
    UniFiProtectSystemRecord copy = catalog->systems().first();
    copy.updatedAt = at(99);
    clock->set(at(2000));
    EXPECT_TRUE(finished(catalog->upsert(copy)));
    EXPECT_FALSE(rewritten());
    EXPECT_EQ(log.lines().size(), linesBefore);

    // A new entry for the same host (other letter case) and port takes the stored one's place.
    EXPECT_TRUE(finished(catalog->upsert(console(kS2, "UNVR.local", 500, "Office"))));
    using Stored = QList<std::tuple<QString, QString, QString, double>>;
    EXPECT_EQ(stored(), (Stored{{nimbra::uuidText(kS1), "UNVR.local", "Office", 2000}}));
    EXPECT_EQ(catalog->systems().first().createdAt, at(10));
    EXPECT_EQ(log.containing("Updated UniFi Protect system id=AAAAAAAA-0000-4000-8000-000000000001").size(), 1);

    // The same host on another port is another console.
    EXPECT_TRUE(finished(catalog->upsert(console(kS3, "unvr.local", 5, "Second", 7443))));
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(std::get<0>(stored().last()), nimbra::uuidText(kS3)); // appended, not sorted until read
    EXPECT_EQ(log.containing("host=unvr.local:7443").size(), 1);
    EXPECT_EQ(makeCatalog()->systems().first().id, kS3);

    markStored();
    EXPECT_TRUE(finished(catalog->remove(console(QUuid::createUuid(), "gone.local"))));
    EXPECT_TRUE(rewritten());
    EXPECT_EQ(log.containing("Deleted UniFi Protect system id=").size(), 1);
    EXPECT_TRUE(finished(catalog->remove(console(kS1, "ignored"))));
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(UniFiProtectSystemCatalogTest, RefreshSystemAddressMovesOnlyToLocalNetworkHosts)
{
    finished(catalog->upsert(console(kS1, "192.168.1.10")));
    finished(catalog->upsert(console(kS2, "unvr.local", 20, "Office")));
    clock->set(at(3000));
    markStored();

    EXPECT_EQ(finished(catalog->refreshSystemAddress(kS3, "10.0.0.1", std::nullopt, std::nullopt)),
              UniFiProtectSystemCatalog::RefreshResult(std::nullopt));
    EXPECT_FALSE(rewritten());

    // Nothing new: the stored system comes back, unwritten.
    const auto same = finished(catalog->refreshSystemAddress(kS1, " 192.168.1.10 ", std::nullopt, "UniFi Protect"));
    ASSERT_TRUE(same && *same);
    EXPECT_EQ((*same)->updatedAt, at(1000));
    EXPECT_FALSE(rewritten());

    // A host from the public internet is not taken; the name still is.
    const auto publicHost = finished(catalog->refreshSystemAddress(kS1, "203.0.113.7", std::nullopt, "  Home NVR "));
    ASSERT_TRUE(publicHost && *publicHost);
    EXPECT_EQ((*publicHost)->host, "192.168.1.10");
    EXPECT_EQ((*publicHost)->name, "Home NVR");
    EXPECT_EQ(log.containing("Ignoring UniFi Protect system host outside the local network id=AAAAAAAA-0000-4000-8000-000000000001 host=203.0.113.7").size(), 1);

    const auto moved = finished(catalog->refreshSystemAddress(kS1, " 192.168.1.77\n", std::nullopt, "Other"));
    ASSERT_TRUE(moved && *moved);
    EXPECT_EQ((*moved)->host, "192.168.1.77");
    EXPECT_EQ((*moved)->name, "Home NVR"); // only the placeholder name is replaced
    EXPECT_EQ(log.containing("Updated UniFi Protect system host id=AAAAAAAA-0000-4000-8000-000000000001 old=192.168.1.10 new=192.168.1.77").size(), 1);

    // Found by identity; a host differing only in letter case is a change too.
    const auto identity = UniFiProtectSystemIdentity::make("HW-1", std::nullopt, std::nullopt, "UNVR");
    finished(catalog->refreshSystemAddress(kS2, "unvr.local", identity, std::nullopt));
    const auto byIdentity = finished(catalog->refreshSystemAddress(kS3, "UNVR.local", identity, std::nullopt));
    ASSERT_TRUE(byIdentity && *byIdentity);
    EXPECT_EQ((*byIdentity)->id, kS2);
    EXPECT_EQ((*byIdentity)->identity, identity);
    using Stored = QList<std::tuple<QString, QString, QString, double>>;
    EXPECT_EQ(stored(), (Stored{{nimbra::uuidText(kS1), "192.168.1.77", "Home NVR", 3000},
                                {nimbra::uuidText(kS2), "UNVR.local", "Office", 3000}}));
}

TEST_F(UniFiProtectSystemCatalogTest, ManagedSpaceRefusesWritesAndSaysSo)
{
    finished(catalog->upsert(console(kS1, "10.0.0.1")));
    const QByteArray before = *db->dataValue(key());
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    const StoreError refused = StoreError::managedSpaceReadOnly();

    EXPECT_EQ(finished(catalog->upsert(console(kS2, "10.0.0.2"))), std::unexpected(refused));
    EXPECT_EQ(finished(catalog->refreshSystemAddress(kS1, "10.0.0.9", std::nullopt, std::nullopt)),
              std::unexpected(refused));
    EXPECT_EQ(catalog->systems(), makeCatalog()->systems());
    EXPECT_EQ(catalog->systems().first().host, "10.0.0.1");
    EXPECT_EQ(catalog->lastError(), refused);
    EXPECT_EQ(db->dataValue(key()), before);
    EXPECT_EQ(log.containing("[UniFiProtectSystemCatalog.cpp:").filter("persist() → Failed to persist UniFi Protect systems: ").size(), 2);

    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(finished(catalog->remove(console(kS1, "10.0.0.1"))));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

TEST_F(UniFiProtectSystemCatalogTest, RebindRereadsAnotherSpaceAndDropsStaleLoads)
{
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    EXPECT_FALSE(finished(catalog->upsert(console(kS1, "10.0.0.1"))));
    catalog->rebind(spaceStore());
    EXPECT_TRUE(catalog->lastError()); // the same Space: nothing happens
    EXPECT_TRUE(log.containing("Rebound").isEmpty());

    storeRecords(key(), QList{console(kS1, "old.local")});
    storeRecords(key(kOtherCatalogSpace), QList{console(kS2, "new.local")});
    QStringList published;
    QObject::connect(catalog.get(), &UniFiProtectSystemCatalog::systemsChanged,
                     [&] { published.append(catalog->systems().value(0).host); });
    const QFuture<void> loading = catalog->load();
    catalog->rebind(spaceStore(kOtherCatalogSpace));
    finished(loading);
    EXPECT_EQ(published, QStringList{"new.local"});
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_TRUE(log.containing("Loaded").isEmpty());
    EXPECT_EQ(log.containing("Rebound to space=" + kOtherCatalogSpace.rawValue + " with 1 UniFi Protect system record(s)").size(), 1);
}

} // namespace
