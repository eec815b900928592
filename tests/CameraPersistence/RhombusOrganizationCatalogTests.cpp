#include "CameraPersistence/RhombusOrganizationCatalog.h"

#include "CatalogTestSupport.h"

using namespace orlentis;
using test::at;
using test::finished;
using test::kCatalogSpace;
using test::kOtherCatalogSpace;

namespace {

const QUuid kO1 = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kO2 = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kO3 = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");

RhombusOrganizationRecord organization(const QUuid& id, const QString& apiKey,
                                       RhombusRegion region = RhombusRegion::unitedStates,
                                       std::optional<QString> orgUUID = std::nullopt, double createdAt = 10,
                                       const QString& name = "Rhombus")
{
    return RhombusOrganizationRecord::make(id, name, apiKey, region, orgUUID, at(createdAt), at(createdAt));
}

class RhombusOrganizationCatalogTest : public test::CatalogFixture {
protected:
    QString key(const SpaceID& space = kCatalogSpace) const { return sharedKey("rhombus.organizations.v1", space); }
    // (id, apiKey, name, orgUUID, updatedAt) per stored organization, in stored order.
    QList<std::tuple<QString, QString, QString, QString, double>> stored() const
    {
        QList<std::tuple<QString, QString, QString, QString, double>> organizations;
        for (const auto& value : storedDocument(key()).array()) {
            const QJsonObject o = value.toObject();
            organizations.append({o.value(u"id").toString(), o.value(u"apiKey").toString(), o.value(u"name").toString(),
                                  o.value(u"orgUUID").toString(), o.value(u"updatedAt").toDouble()});
        }
        return organizations;
    }
    void markStored() { storeRaw(key(), db->dataValue(key()).value_or("[]").append(' ')); }
    bool rewritten() const { return !db->dataValue(key()).value_or(" ").endsWith(' '); }
    std::unique_ptr<RhombusOrganizationCatalog> makeCatalog()
    {
        return std::make_unique<RhombusOrganizationCatalog>(spaceStore(), clock);
    }

    test::LogCapture log{QStringLiteral("RhombusOrganizations")};
    std::unique_ptr<RhombusOrganizationCatalog> catalog = makeCatalog();
};

TEST_F(RhombusOrganizationCatalogTest, ReadsOldestFirstAndDropsUnreadableOrganizations)
{
    EXPECT_TRUE(catalog->organizations().isEmpty());
    EXPECT_EQ(log.containing("Initialized with 0 cached Rhombus organization record(s) space=" + kCatalogSpace.rawValue).size(), 1);

    QJsonArray array{organization(kO1, "key-3", RhombusRegion::unitedStates, {}, 30).toJson(),
                     organization(kO2, "key-1").toJson(), QJsonObject{{"region", "mars"}},
                     organization(kO3, "key-2").toJson()};
    storeRaw(key(), QJsonDocument(array).toJson());
    catalog = makeCatalog();
    QStringList keys;
    for (const auto& record : catalog->organizations())
        keys.append(record.apiKey);
    EXPECT_EQ(keys, (QStringList{"key-1", "key-2", "key-3"}));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
}

TEST_F(RhombusOrganizationCatalogTest, UpsertMatchesByEntryOrganizationOrKeyWithinARegion)
{
    const auto eu = RhombusRegion::europe;
    EXPECT_TRUE(finished(catalog->upsert(organization(kO1, "key-a"))));
    EXPECT_TRUE(finished(catalog->upsert(organization(kO2, "key-b", eu, "ORG-B"))));
    EXPECT_EQ(log.containing("Added Rhombus organization id=BBBBBBBB-0000-4000-8000-000000000002 region=eu").size(), 1);
    markStored();
    const qsizetype linesBefore = log.lines().size();

    RhombusOrganizationRecord copy = catalog->organizations().first();
    copy.updatedAt = at(77);
    EXPECT_TRUE(finished(catalog->upsert(copy)));
    EXPECT_FALSE(rewritten());
    EXPECT_EQ(log.lines().size(), linesBefore);

    clock->set(at(2000));
    const struct {
        RhombusOrganizationRecord given;
        QString replacedID; // empty: appended
    } cases[] = {
        {organization(QUuid::createUuid(), "key-a", RhombusRegion::unitedStates, {}, 500, "Shop"),
         nimbra::uuidText(kO1)}, // same key, same region
        {organization(QUuid::createUuid(), "key-new", eu, "ORG-B"), nimbra::uuidText(kO2)}, // same organization
        {organization(QUuid::createUuid(), "key-a", eu), {}},                               // the other region
        {organization(QUuid::createUuid(), "key-new", eu, "ORG-C"), {}},                    // another organization
    };
    for (const auto& c : cases) {
        const qsizetype before = catalog->organizations().size();
        EXPECT_TRUE(finished(catalog->upsert(c.given)));
        if (c.replacedID.isEmpty()) {
            EXPECT_EQ(catalog->organizations().size(), before + 1);
            EXPECT_EQ(std::get<0>(stored().last()), nimbra::uuidText(c.given.id));
        } else {
            EXPECT_EQ(catalog->organizations().size(), before);
            const auto replaced = std::find_if(catalog->organizations().begin(), catalog->organizations().end(),
                                               [&](const auto& o) { return nimbra::uuidText(o.id) == c.replacedID; });
            ASSERT_NE(replaced, catalog->organizations().end());
            EXPECT_EQ(replaced->apiKey, c.given.apiKey);
            EXPECT_EQ(replaced->createdAt, at(10));
            EXPECT_EQ(replaced->updatedAt, at(2000));
            EXPECT_EQ(log.containing("Updated Rhombus organization id=" + c.replacedID).size(), 1);
        }
    }
    EXPECT_EQ(stored().size(), 4);
    EXPECT_EQ(std::get<1>(stored()[1]), "key-new");
    EXPECT_EQ(std::get<2>(stored()[0]), "Shop");

    markStored();
    EXPECT_TRUE(finished(catalog->remove(organization(QUuid::createUuid(), "gone"))));
    EXPECT_TRUE(rewritten());
    EXPECT_EQ(log.containing("Deleted Rhombus organization id=").size(), 1);
    EXPECT_TRUE(finished(catalog->remove(organization(kO1, "ignored"))));
    EXPECT_EQ(makeCatalog()->organizations().size(), 3);
}

TEST_F(RhombusOrganizationCatalogTest, RefreshIdentityTakesTrimmedValuesAndOnlyReplacesThePlaceholderName)
{
    finished(catalog->upsert(organization(kO1, "key-a")));
    finished(catalog->upsert(organization(kO2, "key-b", RhombusRegion::unitedStates, {}, 20, "Head office")));
    clock->set(at(3000));
    markStored();
    using Result = RhombusOrganizationCatalog::RefreshResult;

    EXPECT_EQ(finished(catalog->refreshIdentity(kO3, "Name", "ORG")), Result(std::nullopt));
    const auto blank = finished(catalog->refreshIdentity(kO1, "  ", " \n"));
    ASSERT_TRUE(blank && *blank);
    EXPECT_EQ((*blank)->updatedAt, at(1000));
    EXPECT_FALSE(rewritten());

    const auto refreshed = finished(catalog->refreshIdentity(kO1, " Warehouse ", "  ORG-1 "));
    ASSERT_TRUE(refreshed && *refreshed);
    EXPECT_EQ((*refreshed)->name, "Warehouse");
    EXPECT_EQ((*refreshed)->orgUUID, "ORG-1");
    EXPECT_EQ((*refreshed)->updatedAt, at(3000));
    markStored();
    EXPECT_TRUE(finished(catalog->refreshIdentity(kO1, "Other", "ORG-1"))); // neither field changes
    EXPECT_FALSE(rewritten());

    EXPECT_EQ((*finished(catalog->refreshIdentity(kO2, "Renamed", std::nullopt)))->name, "Head office");
    using Stored = QList<std::tuple<QString, QString, QString, QString, double>>;
    EXPECT_EQ(stored(), (Stored{{nimbra::uuidText(kO1), "key-a", "Warehouse", "ORG-1", 3000},
                                {nimbra::uuidText(kO2), "key-b", "Head office", "", 1000}}));
}

TEST_F(RhombusOrganizationCatalogTest, ManagedSpaceRefusesWritesAndSaysSo)
{
    finished(catalog->upsert(organization(kO1, "key-a")));
    const QByteArray before = *db->dataValue(key());
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    const StoreError refused = StoreError::managedSpaceReadOnly();

    EXPECT_EQ(finished(catalog->upsert(organization(kO2, "key-b"))), std::unexpected(refused));
    EXPECT_EQ(finished(catalog->refreshIdentity(kO1, "Name", "ORG")), std::unexpected(refused));
    EXPECT_EQ(catalog->organizations(), makeCatalog()->organizations());
    EXPECT_EQ(catalog->lastError(), refused);
    EXPECT_EQ(db->dataValue(key()), before);
    EXPECT_EQ(log.containing("Failed to persist Rhombus organizations: ").size(), 2);
    // The line names the catalog's persist, not the shared writer's helper.
    EXPECT_EQ(log.containing("[RhombusOrganizationCatalog.cpp:").filter("persist() → Failed to persist").size(), 2);
}

TEST_F(RhombusOrganizationCatalogTest, RebindRereadsAnotherSpaceAndDropsStaleLoads)
{
    ManagedSpaceWriteLock::engage(kCatalogSpace);
    EXPECT_FALSE(finished(catalog->upsert(organization(kO1, "key-a"))));
    catalog->rebind(spaceStore());
    EXPECT_TRUE(catalog->lastError());
    EXPECT_TRUE(log.containing("Rebound").isEmpty());

    storeRecords(key(), QList{organization(kO1, "old")});
    storeRecords(key(kOtherCatalogSpace), QList{organization(kO2, "new")});
    QStringList published;
    QObject::connect(catalog.get(), &RhombusOrganizationCatalog::organizationsChanged,
                     [&] { published.append(catalog->organizations().value(0).apiKey); });
    const QFuture<void> loading = catalog->load();
    catalog->rebind(spaceStore(kOtherCatalogSpace));
    finished(loading);
    EXPECT_EQ(published, QStringList{"new"});
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_TRUE(log.containing("Loaded").isEmpty());
    EXPECT_EQ(log.containing("Rebound to space=" + kOtherCatalogSpace.rawValue + " with 1 Rhombus organization record(s)").size(), 1);
}

} // namespace
