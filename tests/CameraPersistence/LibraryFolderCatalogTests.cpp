#include "CameraPersistence/LibraryFolderCatalog.h"

#include "CatalogTestSupport.h"

using namespace orlentis;
using test::finished;
using test::kCatalogSpace;
using test::kOtherCatalogSpace;

namespace {

using Kind = LibraryFolderError::Kind;
constexpr auto kCameras = LibraryItemKind::cameras;
constexpr auto kGroups = LibraryItemKind::groups;

const QUuid kF1 = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid kF2 = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");
const QUuid kF3 = QUuid::fromString(u"CCCCCCCC-0000-4000-8000-000000000003");
const QUuid kCamera = QUuid::fromString(u"DDDDDDDD-0000-4000-8000-000000000004");
const QUuid kGroup = QUuid::fromString(u"EEEEEEEE-0000-4000-8000-000000000005");

class LibraryFolderCatalogTest : public test::CatalogFixture {
protected:
    QString key(const SpaceID& space = kCatalogSpace) const { return sharedKey("library.folders.v1", space); }
    void storeState(const LibraryFolderState& state, const SpaceID& space = kCatalogSpace)
    {
        storeRaw(key(space), QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact));
    }
    std::unique_ptr<LibraryFolderCatalog> makeCatalog() { return std::make_unique<LibraryFolderCatalog>(spaceStore()); }
    template <typename T>
    static std::optional<Kind> failureOf(const LibraryFolderCatalog::Result<T>& result)
    {
        return result ? std::nullopt : std::optional(result.error().kind);
    }
    QStringList childNames(const std::optional<QUuid>& parent, LibraryItemKind kind) const
    {
        QStringList names;
        for (const LibraryFolder& folder : catalog->children(parent, kind))
            names.append(folder.name);
        return names;
    }

    test::LogCapture log{QStringLiteral("LibraryFolders")};
    std::unique_ptr<LibraryFolderCatalog> catalog = makeCatalog();
};

TEST_F(LibraryFolderCatalogTest, CreateTrimsAndChecksBeforeWriting)
{
    EXPECT_TRUE(catalog->folders().isEmpty());
    EXPECT_EQ(catalog->folderID(kCamera, kCameras), std::nullopt);
    EXPECT_TRUE(catalog->children(std::nullopt, kCameras).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());

    const auto outside = catalog->create("  Outside \n", kCameras, std::nullopt);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->name, "Outside");
    const QJsonObject stored = storedDocument(key()).object();
    EXPECT_EQ(stored.value(u"folders").toArray().first().toObject(),
              (QJsonObject{{"id", nimbra::uuidText(outside->id)}, {"name", "Outside"}, {"kind", "cameras"}}));
    EXPECT_EQ(stored.value(u"cameras").toArray(), QJsonArray());
    EXPECT_EQ(stored.value(u"groups").toArray(), QJsonArray());

    const auto mosaics = catalog->create("Mosaics", kGroups, std::nullopt);
    ASSERT_TRUE(mosaics);
    const QByteArray before = *db->dataValue(key());
    const struct {
        QString name;
        std::optional<QUuid> parent;
        Kind expected;
    } refusals[] = {
        {"   ", std::nullopt, Kind::emptyName},
        {" \n", outside->id, Kind::emptyName},
        {"", mosaics->id, Kind::invalidDestination}, // the parent is checked first
        {"Porch", QUuid::createUuid(), Kind::invalidDestination},
    };
    for (const auto& refusal : refusals)
        EXPECT_EQ(failureOf(catalog->create(refusal.name, kCameras, refusal.parent)), refusal.expected) << refusal.name.toStdString();
    EXPECT_EQ(db->dataValue(key()), before);

    const auto porch = catalog->create("Porch", kCameras, outside->id);
    ASSERT_TRUE(porch);
    EXPECT_EQ(porch->parentID, outside->id);
    EXPECT_EQ(makeCatalog()->state(), catalog->state());
    EXPECT_EQ(catalog->folders().size(), 3); // creation order
    EXPECT_EQ(catalog->folders().last().name, "Porch");
}

TEST_F(LibraryFolderCatalogTest, ChildrenAreInLibraryOrderWithIdentifiersBreakingTies)
{
    storeState({{{kF3, "Floor 10", kCameras, {}}, {kF2, "Floor 2", kCameras, {}}, {kF1, "Floor 2", kCameras, {}},
                 {QUuid::createUuid(), "Floor 1", kGroups, {}}, {QUuid::createUuid(), "Floor 3", kCameras, kF1}},
                {},
                {}});
    catalog = makeCatalog();
    EXPECT_EQ(childNames(std::nullopt, kCameras), (QStringList{"Floor 2", "Floor 2", "Floor 10"}));
    EXPECT_EQ(catalog->children(std::nullopt, kCameras).first().id, kF1);
    EXPECT_EQ(childNames(std::nullopt, kGroups), QStringList{"Floor 1"});
    EXPECT_EQ(childNames(kF1, kCameras), QStringList{"Floor 3"});
}

TEST_F(LibraryFolderCatalogTest, RenameAndMoveItems)
{
    storeState({{{kF1, "Cameras", kCameras, {}}, {kF2, "Groups", kGroups, {}}}, {}, {}});
    catalog = makeCatalog();
    EXPECT_EQ(failureOf(catalog->rename(kF3, "  ")), Kind::missingFolder);
    EXPECT_EQ(failureOf(catalog->rename(kF1, "  ")), Kind::emptyName);
    EXPECT_TRUE(catalog->rename(kF1, " Yard "));
    EXPECT_EQ(catalog->folder(kF1)->name, "Yard");

    EXPECT_EQ(failureOf(catalog->move({kCamera}, kCameras, kF2)), Kind::invalidDestination);
    EXPECT_EQ(failureOf(catalog->move({kCamera}, kCameras, kF3)), Kind::invalidDestination);
    EXPECT_EQ(catalog->folderID(kCamera, kCameras), std::nullopt);

    EXPECT_TRUE(catalog->move({kCamera}, kCameras, kF1));
    EXPECT_TRUE(catalog->move({kGroup}, kGroups, kF2));
    EXPECT_EQ(catalog->folderID(kCamera, kCameras), kF1);
    EXPECT_EQ(storedDocument(key()).object().value(u"cameras").toArray(),
              (QJsonArray{nimbra::uuidText(kCamera), nimbra::uuidText(kF1)}));
    EXPECT_TRUE(catalog->contains(kCamera, kCameras, kF1, false));
    EXPECT_FALSE(catalog->contains(kCamera, kCameras, std::nullopt, false));
    EXPECT_TRUE(catalog->contains(kCamera, kCameras, std::nullopt, true));

    // An empty set still writes the unchanged state.
    storeRaw(key(), db->dataValue(key())->append(' '));
    EXPECT_TRUE(catalog->move(QSet<QUuid>{}, kCameras, std::nullopt));
    EXPECT_FALSE(db->dataValue(key())->endsWith(' '));

    EXPECT_TRUE(catalog->move({kCamera}, kCameras, std::nullopt));
    EXPECT_EQ(catalog->folderID(kCamera, kCameras), std::nullopt);
    EXPECT_EQ(makeCatalog()->state().cameras, (QMap<QUuid, QUuid>{}));
    EXPECT_EQ(makeCatalog()->folderID(kGroup, kGroups), kF2);
}

TEST_F(LibraryFolderCatalogTest, FoldersMoveOnlyOutsideTheirOwnContents)
{
    // F1 > F2 > F3 (cameras); G a group folder at the root.
    const QUuid groupFolder = QUuid::createUuid();
    storeState({{{kF1, "Top", kCameras, {}}, {kF2, "Middle", kCameras, kF1}, {kF3, "Bottom", kCameras, kF2},
                 {groupFolder, "Mosaics", kGroups, {}}},
                {},
                {}});
    catalog = makeCatalog();
    const struct {
        QUuid folder;
        std::optional<QUuid> destination;
        bool allowed;
    } cases[] = {
        {kF1, kF1, false},          {kF1, kF3, false}, {kF2, groupFolder, false}, {kF2, QUuid::createUuid(), false},
        {QUuid::createUuid(), std::nullopt, false}, {kF3, std::nullopt, true}, {kF3, kF2, true}, {kF3, kF1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog->canMove(c.folder, c.destination), c.allowed) << c.folder.toString().toStdString();
    EXPECT_EQ(failureOf(catalog->move(QUuid::createUuid(), std::nullopt)), Kind::invalidDestination);
    EXPECT_EQ(failureOf(catalog->move(kF1, kF3)), Kind::invalidDestination);

    EXPECT_TRUE(catalog->move(kF3, std::nullopt));
    EXPECT_EQ(catalog->folder(kF3)->parentID, std::nullopt);
    EXPECT_EQ(makeCatalog()->children(std::nullopt, kCameras).size(), 2);
    QStringList chain;
    for (const LibraryFolder& folder : catalog->ancestors(kF2))
        chain.append(folder.name);
    EXPECT_EQ(chain, (QStringList{"Top", "Middle"}));
}

TEST_F(LibraryFolderCatalogTest, DeleteNeedsAnEmptyFolderAndDropsStalePlacements)
{
    const QUuid goneCamera = QUuid::createUuid();
    storeState({{{kF1, "Parent", kCameras, {}}, {kF2, "Child", kCameras, kF1}, {kF3, "Leaf", kCameras, {}}},
                {{kCamera, kF3}, {goneCamera, kF2}},
                {}});
    catalog = makeCatalog();
    EXPECT_EQ(failureOf(catalog->deleteFolder(QUuid::createUuid(), {}, {})), Kind::missingFolder);
    EXPECT_EQ(failureOf(catalog->deleteFolder(kF1, {}, {})), Kind::notEmpty);           // has a subfolder
    EXPECT_EQ(failureOf(catalog->deleteFolder(kF3, {kCamera}, {})), Kind::notEmpty);   // holds an existing camera
    EXPECT_TRUE(catalog->isEmpty(kF2, {kCamera}, {}));

    EXPECT_TRUE(catalog->deleteFolder(kF2, {kCamera}, {kGroup}));
    EXPECT_EQ(catalog->state().cameras, (QMap<QUuid, QUuid>{{kCamera, kF3}}));
    EXPECT_TRUE(catalog->deleteFolder(kF1, {}, {}));
    EXPECT_EQ(makeCatalog()->folders().size(), 1);
}

TEST_F(LibraryFolderCatalogTest, ReadersTolerateBrokenStoredTrees)
{
    const QUuid groupFolder = QUuid::createUuid();
    // F1 and F2 name each other as parent; placements in a missing folder and a folder of the other kind.
    storeState({{{kF1, "One", kCameras, kF2}, {kF2, "Two", kCameras, kF1}, {groupFolder, "Mosaics", kGroups, {}}},
                {{kCamera, QUuid::createUuid()}, {kGroup, groupFolder}},
                {}});
    catalog = makeCatalog();
    for (const QUuid& item : {kCamera, kGroup}) {
        EXPECT_EQ(catalog->folderID(item, kCameras), std::nullopt);
        EXPECT_TRUE(catalog->contains(item, kCameras, std::nullopt, false));
    }
    EXPECT_EQ(catalog->ancestors(kF1).size(), 2);
    EXPECT_EQ(catalog->ancestors(kF1).last().id, kF1);
    EXPECT_FALSE(catalog->contains(kCamera, kCameras, kF1, true));
    EXPECT_FALSE(catalog->canMove(kF1, kF2));

    // A value that does not decode as a whole reads as the empty state.
    storeRaw(key(), R"({"folders":[],"cameras":[]})");
    EXPECT_EQ(makeCatalog()->state(), LibraryFolderState());
}

TEST_F(LibraryFolderCatalogTest, ManagedSpaceRefusesEveryChangeAndPublishesNothing)
{
    storeState({{{kF1, "Cameras", kCameras, {}}}, {{kCamera, kF1}}, {}});
    catalog = makeCatalog();
    const LibraryFolderState before = catalog->state();
    int published = 0;
    QObject::connect(catalog.get(), &LibraryFolderCatalog::stateChanged, [&] { ++published; });
    ManagedSpaceWriteLock::engage(kCatalogSpace);

    const LibraryFolderError refused = LibraryFolderError::store(StoreError::managedSpaceReadOnly());
    EXPECT_EQ(catalog->create("New", kCameras, std::nullopt).error(), refused);
    EXPECT_EQ(catalog->rename(kF1, "Renamed").error(), refused);
    EXPECT_EQ(catalog->move({kGroup}, kGroups, std::nullopt).error(), refused);
    EXPECT_EQ(catalog->remove(kCamera, kCameras).error(), refused);
    EXPECT_EQ(refused.message(), StoreError::managedSpaceReadOnly().message());
    EXPECT_EQ(catalog->lastError(), StoreError::managedSpaceReadOnly());
    EXPECT_TRUE(catalog->remove(kGroup, kGroups)); // no placement: nothing to write
    EXPECT_EQ(catalog->state(), before);
    EXPECT_EQ(published, 0);

    ManagedSpaceWriteLock::engage(std::nullopt);
    EXPECT_TRUE(catalog->remove(kCamera, kCameras));
    EXPECT_EQ(catalog->lastError(), std::nullopt);
    EXPECT_EQ(makeCatalog()->folderID(kCamera, kCameras), std::nullopt);
}

TEST_F(LibraryFolderCatalogTest, RebindRereadsAnotherSpaceAndDropsStaleLoads)
{
    storeState({{{kF1, "Here", kCameras, {}}}, {}, {}});
    storeState({{{kF2, "There", kCameras, {}}, {kF3, "Too", kGroups, {}}}, {}, {}}, kOtherCatalogSpace);
    catalog->rebind(spaceStore());
    EXPECT_TRUE(catalog->folders().isEmpty()); // the same Space: no reread
    EXPECT_TRUE(log.lines().isEmpty());

    QList<qsizetype> published;
    QObject::connect(catalog.get(), &LibraryFolderCatalog::stateChanged, [&] { published.append(catalog->folders().size()); });
    const QFuture<void> loading = catalog->load();
    catalog->rebind(spaceStore(kOtherCatalogSpace));
    finished(loading);
    EXPECT_EQ(published, QList<qsizetype>{2});
    EXPECT_EQ(catalog->spaceID(), kOtherCatalogSpace);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.containing("Rebound to space=" + kOtherCatalogSpace.rawValue + " with 2 folder(s)").size(), 1);

    // A load overtaken by a change reads again and publishes what the change stored.
    const QFuture<void> reloading = catalog->load();
    ASSERT_TRUE(catalog->create("Later", kCameras, std::nullopt));
    finished(reloading);
    EXPECT_EQ(catalog->folders().size(), 3);
    EXPECT_EQ(log.containing("Loaded 3 folder(s)").size(), 1);
}

} // namespace
