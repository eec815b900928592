#include "MembershipLogBuilder.h"

#include "SpaceMembership/SpaceMembershipReducer.h"
#include "SpaceMembership/SpaceNamespace.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orlentis;
using namespace orlentis::test;
using Case = SpaceMembershipValidationError::Case;
using B = MembershipLogBuilder;

namespace {

const QString kOwner = QStringLiteral("owner-1");

// A Space with an owner, an admin, a member and a viewer.
void household(B& b)
{
    b.create();
    b.add(kOwner, QStringLiteral("admin-1"), {SpaceRole::admin});
    b.add(kOwner, QStringLiteral("member-1"));
    b.add(kOwner, QStringLiteral("viewer-1"), {SpaceRole::viewer});
}

void editCreate(B& b, const std::function<void(CreateSpaceMembershipPayload&)>& edit)
{
    auto& create = b.operations.front();
    auto payload = *create.kind.payload<CreateSpaceMembershipPayload>();
    edit(payload);
    create.kind = SpaceMembershipOperationKind::createSpace(payload);
    b.sign(create);
}

struct Row {
    const char* name;
    std::function<void(B&)> build;
    Case expected;
    const char* text; // %1: the refused operation's identifier
    int failing = -1; // index of the refused operation, from the end when negative
};

const Row kRows[] = {
    {"log without createSpace", [](B& b) { b.create(); b.add(kOwner, "tablet"); b.operations.erase(b.operations.begin()); },
     Case::missingCreateSpace, "Membership operation %1 was replayed before createSpace.", 0},
    {"createSpace moved away from the front",
     [](B& b) { b.create(); b.add(kOwner, "tablet"); std::swap(b.operations[0], b.operations[1]); },
     Case::missingCreateSpace, "Membership operation %1 was replayed before createSpace.", 0},
    {"createSpace naming a head",
     [](B& b) { b.create(); b.operations[0].previousMembershipHeads = {SpaceMembershipHead(u"AB")}; b.sign(b.operations[0]); },
     Case::staleMembershipHeads, "Membership operation %1 has previous heads [ab], expected [].", 0},
    {"second createSpace", [](B& b) { b.create(); b.create("owner-2"); }, Case::createSpaceMustBeFirst,
     "createSpace operation %1 was replayed after membership already existed."},
    {"operation of another Space",
     [](B& b) { b.create(); b.add(kOwner, "tablet").spaceID = SpaceID(u"Other"); b.sign(b.operations.back()); },
     Case::operationSpaceMismatch, "Membership operation %1 targets Space other, expected 6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e."},
    {"createSpace of another Space after one exists", [](B& b) { b.create(); b.create("owner-2").spaceID = SpaceID(u"x"); },
     Case::operationSpaceMismatch, "Membership operation %1 targets Space x, expected 6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e."},
    {"swapped operations after createSpace",
     [](B& b) { household(b); std::swap(b.operations[2], b.operations[3]); }, Case::staleMembershipHeads,
     nullptr, 2},
    {"older head", [](B& b) { household(b); b.relink(2); b.operations[3].previousMembershipHeads = b.operations[2].previousMembershipHeads; b.sign(b.operations[3]); },
     Case::staleMembershipHeads, nullptr},
    {"current head and another",
     [](B& b) { household(b); b.operations[3].previousMembershipHeads.push_back(SpaceMembershipHead(u"00")); b.operations[3] = SpaceMembershipOperation(b.operations[3]); b.sign(b.operations[3]); },
     Case::staleMembershipHeads, nullptr},
    {"reused identifier", [](B& b) { household(b); b.operations.push_back(b.operations[1]); b.operations.back().createdAt = b.operations.back().createdAt.addingSeconds(1); b.sign(b.operations.back()); },
     Case::conflictingDuplicateOperationID, "Membership operation ID %1 was reused with different content."},
    {"first operation with sequence 2", [](B& b) { household(b); b.rename("member-1", "member-1", "Den").authorSequence = 2; b.sign(b.operations.back()); },
     Case::invalidAuthorSequence, "Membership operation %1 from member-1 has sequence 2, expected 1."},
    {"first operation with sequence 0", [](B& b) { household(b); b.rename("member-1", "member-1", "Den").authorSequence = 0; b.sign(b.operations.back()); },
     Case::invalidAuthorSequence, "Membership operation %1 from member-1 has sequence 0, expected 1."},
    {"repeated sequence", [](B& b) { household(b); b.rename(kOwner, kOwner, "Den").authorSequence = 4; b.sign(b.operations.back()); },
     Case::invalidAuthorSequence, "Membership operation %1 from owner-1 has sequence 4, expected 5."},
    {"author never added", [](B& b) { household(b); b.rename("ghost", "ghost", "Den"); }, Case::unknownAuthor,
     "Membership operation %1 has unknown author ghost."},
    {"removed author", [](B& b) { household(b); b.remove(kOwner, "member-1"); b.rename("member-1", "member-1", "Den"); },
     Case::revokedAuthor, "Membership operation %1 was authored by inactive device member-1."},
    {"departed author", [](B& b) { household(b); b.leave("member-1", "member-1"); b.rename("member-1", "member-1", "Den"); },
     Case::revokedAuthor, "Membership operation %1 was authored by inactive device member-1."},
    {"member adds", [](B& b) { household(b); b.add("member-1", "tablet"); }, Case::unauthorizedAuthor,
     "Membership operation %1 author member-1 lacks required role admin."},
    {"member removes an unknown device", [](B& b) { household(b); b.remove("member-1", "nobody"); }, Case::unauthorizedAuthor,
     "Membership operation %1 author member-1 lacks required role admin."},
    {"member grants", [](B& b) { household(b); b.grant("member-1", "viewer-1", SpaceRole::member); }, Case::unauthorizedAuthor,
     "Membership operation %1 author member-1 lacks required role admin."},
    {"member revokes", [](B& b) { household(b); b.revoke("member-1", "viewer-1", SpaceRole::viewer); }, Case::unauthorizedAuthor,
     "Membership operation %1 author member-1 lacks required role admin."},
    {"viewer renames itself", [](B& b) { household(b); b.rename("viewer-1", "viewer-1", "Den"); }, Case::unauthorizedAuthor,
     "Membership operation %1 author viewer-1 lacks required role member."},
    {"member renames another", [](B& b) { household(b); b.rename("member-1", "viewer-1", "Den"); }, Case::unauthorizedAuthor,
     "Membership operation %1 author member-1 lacks required role admin."},
    {"admin adds an owner", [](B& b) { household(b); b.add("admin-1", "tablet", {SpaceRole::owner}); }, Case::unauthorizedAuthor,
     "Membership operation %1 author admin-1 lacks required role owner."},
    {"admin adds a present device holding owner",
     [](B& b) { household(b); b.append("admin-1", SpaceMembershipOperationKind::addDevice({b.device("owner-1", {SpaceRole::owner})})); },
     Case::unauthorizedAuthor, "Membership operation %1 author admin-1 lacks required role owner."},
    {"admin removes an owner", [](B& b) { household(b); b.remove("admin-1", "owner-1"); }, Case::unauthorizedAuthor,
     "Membership operation %1 author admin-1 lacks required role owner."},
    {"admin grants owner", [](B& b) { household(b); b.grant("admin-1", "member-1", SpaceRole::owner); }, Case::unauthorizedAuthor,
     "Membership operation %1 author admin-1 lacks required role owner."},
    {"admin revokes owner", [](B& b) { household(b); b.revoke("admin-1", "owner-1", SpaceRole::owner); }, Case::unauthorizedAuthor,
     "Membership operation %1 author admin-1 lacks required role owner."},
    {"admin removes a departed owner",
     [](B& b) { household(b); b.add(kOwner, "owner-2", {SpaceRole::owner}); b.leave("owner-2", "owner-2"); b.remove("admin-1", "owner-2"); },
     Case::inactiveDevice, "Membership operation %1 references inactive device owner-2."},
    {"remove an unknown device", [](B& b) { household(b); b.remove(kOwner, "nobody"); }, Case::unknownDevice,
     "Membership operation %1 references unknown device nobody."},
    {"grant to an unknown device", [](B& b) { household(b); b.grant(kOwner, "nobody", SpaceRole::admin); }, Case::unknownDevice,
     "Membership operation %1 references unknown device nobody."},
    {"rename an unknown device", [](B& b) { household(b); b.rename(kOwner, "nobody", "Den"); }, Case::unknownDevice,
     "Membership operation %1 references unknown device nobody."},
    {"grant to a removed device", [](B& b) { household(b); b.remove(kOwner, "member-1"); b.grant(kOwner, "member-1", SpaceRole::admin); },
     Case::inactiveDevice, "Membership operation %1 references inactive device member-1."},
    {"revoke from a departed device", [](B& b) { household(b); b.leave("viewer-1", "viewer-1"); b.revoke(kOwner, "viewer-1", SpaceRole::viewer); },
     Case::inactiveDevice, "Membership operation %1 references inactive device viewer-1."},
    {"rename a removed device", [](B& b) { household(b); b.remove(kOwner, "member-1"); b.rename(kOwner, "member-1", "Den"); },
     Case::inactiveDevice, "Membership operation %1 references inactive device member-1."},
    {"remove a removed device", [](B& b) { household(b); b.remove(kOwner, "member-1"); b.remove(kOwner, "member-1"); },
     Case::inactiveDevice, "Membership operation %1 references inactive device member-1."},
    {"add a removed device again", [](B& b) { household(b); b.remove(kOwner, "member-1"); b.add(kOwner, "member-1"); },
     Case::duplicateDevice, "Membership operation %1 tried to add existing device member-1."},
    {"add an existing device with an empty key",
     [](B& b) { household(b); auto d = b.device("member-1"); d.publicKey.clear(); b.append(kOwner, SpaceMembershipOperationKind::addDevice({d})); },
     Case::duplicateDevice, "Membership operation %1 tried to add existing device member-1."},
    {"add a device with an empty key",
     [](B& b) { household(b); auto d = b.device("tablet"); d.publicKey.clear(); b.append(kOwner, SpaceMembershipOperationKind::addDevice({d})); },
     Case::invalidDevicePublicKey, "Membership operation %1 has an empty public key for device tablet."},
    {"revoke a role the device lacks", [](B& b) { household(b); b.revoke(kOwner, "member-1", SpaceRole::admin); },
     Case::invalidRoleChange, "Membership operation %1 cannot change role admin for device member-1."},
    {"revoke the only role", [](B& b) { household(b); b.revoke(kOwner, "member-1", SpaceRole::member); },
     Case::invalidRoleChange, "Membership operation %1 cannot change role member for device member-1."},
    {"only owner leaves", [](B& b) { household(b); b.leave(kOwner, kOwner); }, Case::zeroOwnerPrevented,
     "Membership operation %1 would leave the Space with no owner."},
    {"only owner removes itself", [](B& b) { household(b); b.remove(kOwner, kOwner); }, Case::zeroOwnerPrevented,
     "Membership operation %1 would leave the Space with no owner."},
    {"only owner revokes owner, keeping admin",
     [](B& b) { household(b); b.grant(kOwner, kOwner, SpaceRole::admin); b.revoke(kOwner, kOwner, SpaceRole::owner); },
     Case::zeroOwnerPrevented, "Membership operation %1 would leave the Space with no owner."},
    {"rename to blanks", [](B& b) { household(b); b.rename("member-1", "member-1", " \n\t\u2028"); }, Case::invalidRename,
     "Membership operation %1 has an invalid rename for device member-1."},
    {"leave naming another device", [](B& b) { household(b); b.leave("admin-1", "member-1"); }, Case::invalidLeave,
     "Membership operation %1 cannot make device member-1 leave."},
    {"namespace not derived from the Space",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.space.tailnetNamespace = QStringLiteral("ol-0"); }); },
     Case::invalidSpaceNamespace, "Membership operation %1 has namespace ol-0, expected ol-a131a87bb4f5fcad1986c72f2d7cbdd8."},
    {"Space naming another creator",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.space.creatorDeviceID = SpaceDeviceID(u"other"); }); },
     Case::invalidCreateSpace, "createSpace operation %1 has inconsistent Space or creator payload."},
    {"creator not the author",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.creatorDevice.id = SpaceDeviceID(u"other"); }); },
     Case::invalidCreateSpace, "createSpace operation %1 has inconsistent Space or creator payload."},
    {"creator not active",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.creatorDevice.status = SpaceDeviceStatus::left; }); },
     Case::invalidCreateSpace, "createSpace operation %1 has inconsistent Space or creator payload."},
    {"creator without owner",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.creatorDevice.roles = {SpaceRole::admin}; }); },
     Case::invalidCreateSpace, "createSpace operation %1 has inconsistent Space or creator payload."},
    {"payload Space not the operation's",
     [](B& b) { b.create(); editCreate(b, [](auto& p) { p.space.id = SpaceID(u"other"); }); },
     Case::invalidCreateSpace, "createSpace operation %1 has inconsistent Space or creator payload."},
    {"creator without a key", [](B& b) { b.create(); editCreate(b, [](auto& p) { p.creatorDevice.publicKey.clear(); }); },
     Case::invalidDevicePublicKey, "Membership operation %1 has an empty public key for device owner-1."},
    {"valid log and one invalid operation", [](B& b) { household(b); b.leave("admin-1", "admin-1"); b.add("member-1", "x"); },
     Case::unauthorizedAuthor, "Membership operation %1 author member-1 lacks required role admin."},
};

TEST(SpaceMembershipReducer, RefusesEachInvalidOperationWithItsText)
{
    for (const Row& row : kRows) {
        B b;
        row.build(b);
        const auto result = SpaceMembershipReducer::replay(b.operations);
        ASSERT_FALSE(result.has_value()) << row.name;
        const auto* error = result.error().validationError();
        ASSERT_NE(error, nullptr) << row.name << ": " << result.error().message().toStdString();
        const auto& failing = b.operations[row.failing < 0 ? b.operations.size() + row.failing : size_t(row.failing)];
        EXPECT_EQ(error->errorCase(), row.expected) << row.name << ": " << error->description().toStdString();
        EXPECT_EQ(error->operationID(), failing.id) << row.name;
        if (row.text) {
            EXPECT_EQ(error->description(), QString::fromUtf8(row.text).arg(failing.id.rawValue)) << row.name;
        }
    }
}

TEST(SpaceMembershipReducer, StaleHeadsShowBothLists)
{
    B b;
    household(b);
    const auto current = *b.operations[2].membershipHead();
    b.operations[3].previousMembershipHeads = {current, SpaceMembershipHead(u"00")};
    b.sign(b.operations[3]);
    const auto error = *SpaceMembershipReducer::replay(b.operations).error().validationError();
    EXPECT_EQ(error.description(), QStringLiteral("Membership operation %1 has previous heads [00, %2], expected [%2].")
                                       .arg(b.operations[3].id.rawValue, current.rawValue));
}

TEST(SpaceMembershipReducer, ReplaysAValidLogIntoItsState)
{
    B b;
    household(b);
    b.add(kOwner, QStringLiteral("a-tablet"));
    b.grant(kOwner, QStringLiteral("admin-1"), SpaceRole::owner);
    b.rename(QStringLiteral("member-1"), QStringLiteral("member-1"), QStringLiteral("  Den \n"));
    b.rename(QStringLiteral("admin-1"), QStringLiteral("viewer-1"), QStringLiteral("Hall"));
    b.revoke(QStringLiteral("admin-1"), QStringLiteral("admin-1"), SpaceRole::admin);
    b.remove(QStringLiteral("admin-1"), QStringLiteral("a-tablet"));
    b.leave(kOwner, kOwner);
    // Naming the current head twice is harmless.
    b.grant(QStringLiteral("admin-1"), QStringLiteral("viewer-1"), SpaceRole::member);
    b.operations.back().previousMembershipHeads.push_back(b.operations.back().previousMembershipHeads.front());
    b.sign(b.operations.back());

    const auto result = SpaceMembershipReducer::replay(b.operations);
    ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
    const auto& state = result->state;
    EXPECT_EQ(result->appliedOperationIDs.size(), b.operations.size());
    EXPECT_TRUE(result->duplicateOperationIDs.empty());

    std::vector<QString> active;
    for (const auto& device : state.activeDevices())
        active.push_back(device.id.rawValue);
    EXPECT_EQ(active, (std::vector<QString>{"admin-1", "member-1", "viewer-1"}));
    EXPECT_EQ(state.ownerDeviceIDs(), std::vector{SpaceDeviceID(u"admin-1")});
    EXPECT_EQ(state.administratorDeviceIDs(), std::vector{SpaceDeviceID(u"admin-1")});
    EXPECT_EQ(state.device(SpaceDeviceID(u"member-1"))->displayName, QStringLiteral("Den"));
    EXPECT_EQ(state.device(SpaceDeviceID(u"viewer-1"))->roles, (SpaceRoles{SpaceRole::viewer, SpaceRole::member}));
    EXPECT_EQ(state.device(SpaceDeviceID(u"a-tablet"))->status, SpaceDeviceStatus::removed);
    EXPECT_EQ(state.device(SpaceDeviceID(u"a-tablet"))->removedByDeviceID, SpaceDeviceID(u"admin-1"));
    EXPECT_EQ(state.device(SpaceDeviceID(u"owner-1"))->status, SpaceDeviceStatus::left);
    EXPECT_EQ(state.device(SpaceDeviceID(u"member-1"))->addedByDeviceID, SpaceDeviceID(u"owner-1"));
    EXPECT_EQ(state.authorSequencesByDeviceID.at(SpaceDeviceID(u"owner-1")), 7u);
    EXPECT_EQ(state.authorSequencesByDeviceID.at(SpaceDeviceID(u"admin-1")), 4u);
    EXPECT_FALSE(state.authorSequencesByDeviceID.contains(SpaceDeviceID(u"a-tablet")));

    const auto lastHead = *b.operations.back().membershipHead();
    EXPECT_EQ(state.currentMembershipHead(), lastHead);
    EXPECT_EQ(state.space->membershipHeads, std::vector{lastHead});
    EXPECT_EQ(state.space->updatedAt, b.operations.back().createdAt);
    EXPECT_EQ(state.space->creatorDeviceID, SpaceDeviceID(u"owner-1"));
    EXPECT_EQ(SpaceMembershipReducer::verify(b.operations).value(), state);

    // The state's own form reads back as the same state.
    const auto json = state.toJson().value();
    EXPECT_EQ(SpaceMembershipState::fromJson(*nimbra::json::ExactJsonValue::read(json.write())).value(), state);
}

TEST(SpaceMembershipReducer, CreateSpaceStartsFromTheCreatorAlone)
{
    B b;
    b.create();
    editCreate(b, [](CreateSpaceMembershipPayload& payload) {
        payload.creatorDevice.addedByDeviceID = SpaceDeviceID(u"x");
        payload.creatorDevice.removedByDeviceID = SpaceDeviceID(u"y");
        payload.creatorDevice.removedAt = nimbra::Date();
    });
    const auto state = SpaceMembershipReducer::verify(b.operations).value();
    ASSERT_EQ(state.devicesByID.size(), 1u);
    const auto& creator = state.devicesByID.begin()->second;
    EXPECT_EQ(creator.addedByDeviceID, std::nullopt);
    EXPECT_EQ(creator.removedByDeviceID, std::nullopt);
    EXPECT_EQ(creator.removedAt, std::nullopt);
    EXPECT_EQ(creator.updatedAt, b.operations[0].createdAt);
    EXPECT_EQ(state.space->displayName, QStringLiteral("Home / Office"));
    EXPECT_EQ(state.space->tailnetNamespace, SpaceNamespace::headscaleUserName(state.space->id));
}

TEST(SpaceMembershipReducer, RepetitionsAreSkippedAndListed)
{
    const auto empty = SpaceMembershipReducer::replay({}).value();
    EXPECT_EQ(empty.state, SpaceMembershipState());
    EXPECT_TRUE(empty.appliedOperationIDs.empty());
    EXPECT_FALSE(SpaceMembershipReducer::verify({})->currentMembershipHead().has_value());

    B b;
    household(b);
    auto repeated = b.operations;
    repeated.insert(repeated.begin() + 2, b.operations[1]);
    repeated.push_back(b.operations[1]);
    const auto result = SpaceMembershipReducer::replay(repeated).value();
    EXPECT_EQ(result.appliedOperationIDs.size(), 4u);
    EXPECT_EQ(result.duplicateOperationIDs, (std::vector{b.operations[1].id, b.operations[1].id}));
    EXPECT_EQ(result.state, SpaceMembershipReducer::verify(b.operations).value());
}

TEST(SpaceMembershipState, ListsDevicesInIdentifierOrder)
{
    const auto device = [](const char* id, SpaceRoles roles, SpaceDeviceStatus status) {
        return SpaceDeviceRecord(SpaceDeviceID(QString::fromLatin1(id)), u"", "k", roles, status, std::nullopt, std::nullopt, {});
    };
    std::map<SpaceDeviceID, SpaceDeviceRecord> devices;
    for (const auto& record : {device("c", {SpaceRole::owner}, SpaceDeviceStatus::active), device("a", {SpaceRole::admin}, SpaceDeviceStatus::active),
                               device("b", {SpaceRole::owner}, SpaceDeviceStatus::removed), device("B", {SpaceRole::member}, SpaceDeviceStatus::active)})
        devices.emplace(record.id, record);
    const SpaceMembershipHead h1(u"01"), h2(u"02");
    const SpaceMembershipState state(std::nullopt, devices, {h2, h1, h2}, {});
    EXPECT_EQ(state.membershipHeads, (std::vector{h1, h2}));
    EXPECT_FALSE(state.currentMembershipHead().has_value());
    EXPECT_EQ(state.ownerDeviceIDs(), std::vector{SpaceDeviceID(u"c")});
    EXPECT_EQ(state.administratorDeviceIDs(), (std::vector{SpaceDeviceID(u"a"), SpaceDeviceID(u"c")}));
    EXPECT_EQ(state.activeDevices().front().id, SpaceDeviceID(u"B"));
    EXPECT_TRUE(state.device(SpaceDeviceID(u"b")).has_value());
    EXPECT_EQ(SpaceMembershipValidationError::zeroAdminPrevented(SpaceMembershipOperationID(u"x")).description(),
              QStringLiteral("Membership operation x would leave the Space with no administrator."));
}

} // namespace
