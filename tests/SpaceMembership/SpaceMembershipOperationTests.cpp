#include "MembershipLogBuilder.h"
#include "MembershipOracle.h"

#include "SpaceMembership/SpaceMembershipLog.h"
#include "SpaceMembership/SpaceMembershipOperation.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orlentis;
using namespace orlentis::test;
using nimbra::Date;
using nimbra::json::ExactJsonValue;

namespace {

const SpaceMembershipHead kH1(QStringLiteral("0a") + QString(62, u'1'));
const SpaceMembershipHead kH2(QStringLiteral("0b") + QString(62, u'2'));

SpaceMembershipOperation renameOperation(std::vector<SpaceMembershipHead> heads = {kH2, kH1, kH2})
{
    return SpaceMembershipOperation(SpaceMembershipOperationID(u"op-1"), SpaceID(u"space"), SpaceDeviceID(u"Mac/1"), 7,
                                    Date::fromSecondsSinceReferenceDate(724000000.0), std::move(heads),
                                    SpaceMembershipOperationKind::renameDevice({SpaceDeviceID(u"Mac/1"), QStringLiteral("Den")}),
                                    QByteArray("\xfb\xff\xbf", 3)); // Base64 "+/+/"
}

// Operations of every kind, with the texts and numbers that canonical writers get wrong.
std::vector<SpaceMembershipOperation> awkwardOperations()
{
    MembershipLogBuilder log;
    auto& create = log.create(QStringLiteral("owner/1"));
    auto payload = *create.kind.payload<CreateSpaceMembershipPayload>();
    payload.creatorDevice.displayName = QStringLiteral("Caf\u00e9 \"Cam\" \\ a/b \b\f\n\r\t\u0001\u001f\u007f \U0001F600");
    payload.space.createdAt = Date::fromSecondsSinceReferenceDate(765159297.272);
    create.kind = SpaceMembershipOperationKind::createSpace(payload);
    log.add(QStringLiteral("owner/1"), QStringLiteral("tablet"), {SpaceRole::admin, SpaceRole::viewer});
    log.operations.back().authorSequence = std::numeric_limits<std::uint64_t>::max();
    log.grant(QStringLiteral("owner/1"), QStringLiteral("tablet"), SpaceRole::owner);
    log.revoke(QStringLiteral("owner/1"), QStringLiteral("tablet"), SpaceRole::viewer);
    log.rename(QStringLiteral("tablet"), QStringLiteral("tablet"), QStringLiteral("  \u00e9/\u2028 "));
    log.remove(QStringLiteral("owner/1"), QStringLiteral("tablet"));
    log.leave(QStringLiteral("owner/1"), QStringLiteral("owner/1"));
    auto removed = log.device(QStringLiteral("gone"));
    removed.removedAt = Date::fromSecondsSinceReferenceDate(-0.0004);
    removed.removedByDeviceID = SpaceDeviceID(u"owner/1");
    removed.addedByDeviceID = SpaceDeviceID(u"owner/1");
    log.append(QStringLiteral("owner/1"), SpaceMembershipOperationKind::addDevice({removed}));
    log.operations.push_back(renameOperation());
    log.operations.back().signature.clear();
    return log.operations;
}

TEST(SpaceMembershipOperation, CanonicalBytesEqualThePythonOracle)
{
    const auto operations = awkwardOperations();
    const QByteArray stored = SpaceMembershipLog::encodeOperations(operations).value();
    const auto oracle = ExactJsonValue::read(runMembershipOracle(QStringLiteral("canonical"), stored));
    ASSERT_TRUE(oracle.has_value());
    ASSERT_EQ(oracle->elements().size(), operations.size());
    for (size_t i = 0; i < operations.size(); ++i) {
        const auto& row = oracle->elements()[i];
        EXPECT_EQ(operations[i].signingData()->toHex(), row.member(u"signing")->stringValue().toLatin1()) << i;
        EXPECT_EQ(operations[i].canonicalData(true)->toHex(), row.member(u"canonical")->stringValue().toLatin1()) << i;
        EXPECT_EQ(operations[i].membershipHead()->rawValue, row.member(u"head")->stringValue()) << i;
    }
    const QByteArray first = *operations[0].signingData();
    EXPECT_TRUE(first.contains("a/b \\b\\f\\n\\r\\t\\u0001\\u001f\x7F \xF0\x9F\x98\x80")) << first.constData();
    EXPECT_TRUE(first.contains("\"createdAt\":1743466497271.9998")) << first.constData();
    EXPECT_TRUE(operations[1].signingData()->contains("\"authorSequence\":18446744073709551615"));
    EXPECT_TRUE(operations.back().canonicalData(true)->startsWith("{\"signature\":\"\",\"signedContent\":{\"authorDeviceID\""));
}

TEST(SpaceMembershipOperation, StoredFormReadsBackEveryFieldExactly)
{
    const auto operations = awkwardOperations();
    const QByteArray stored = SpaceMembershipLog::encodeOperations(operations).value();
    const auto decoded = SpaceMembershipLog::decodeOperations(stored);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message().toStdString();
    EXPECT_EQ(*decoded, operations);
    EXPECT_EQ(decoded->at(1).authorSequence, std::numeric_limits<std::uint64_t>::max());
}

TEST(SpaceMembershipOperation, HeadsAreNormalizedWhereverTheyAreSigned)
{
    const auto made = renameOperation();
    EXPECT_EQ(made.previousMembershipHeads, (std::vector{kH1, kH2}));
    auto assigned = made;
    assigned.previousMembershipHeads = {kH2, kH1};
    EXPECT_EQ(*assigned.toJson()->member(u"previousMembershipHeads"),
              ExactJsonValue::array({ExactJsonValue::string(kH2.rawValue), ExactJsonValue::string(kH1.rawValue)}));
    EXPECT_EQ(assigned.signingData(), made.signingData());
    EXPECT_EQ(assigned.membershipHead(), made.membershipHead());
    EXPECT_NE(assigned, made);

    QByteArray json = SpaceMembershipLog::encodeOperation(assigned).value();
    json.replace(kH1.rawValue.toLatin1(), kH2.rawValue.toLatin1()); // h2, h2
    EXPECT_EQ(SpaceMembershipLog::decodeOperation(json)->previousMembershipHeads, std::vector{kH2});

    const auto empty = renameOperation({});
    EXPECT_TRUE(empty.signingData()->contains("\"previousMembershipHeads\":[]"));
}

TEST(SpaceMembershipOperation, SignatureChangesTheHeadButNotTheSigningData)
{
    const auto operation = renameOperation();
    auto resigned = operation;
    resigned.signature = "other";
    EXPECT_EQ(resigned.signingData(), operation.signingData());
    EXPECT_NE(resigned.membershipHead(), operation.membershipHead());
    EXPECT_EQ(operation.canonicalData(false), operation.signingData());
    EXPECT_TRUE(operation.canonicalData(true)->startsWith("{\"signature\":\"+/+/\",\"signedContent\":{"));
    EXPECT_TRUE(operation.canonicalData(true)->endsWith(*operation.signingData() + "}"));
    EXPECT_TRUE(operation.signingData()->contains("\"kind\":{\"renameDevice\":{\"deviceID\":\"Mac/1\",\"displayName\":\"Den\"},\"type\":\"renameDevice\"}"));
    EXPECT_TRUE(operation.signingData()->contains("\"createdAt\":1702307200000,"));

    auto unsigned_ = operation;
    unsigned_.signature.clear();
    EXPECT_TRUE(unsigned_.canonicalData(true)->startsWith("{\"signature\":\"\","));
    EXPECT_EQ(unsigned_.membershipHead()->rawValue.size(), 64);

    auto grant = operation;
    grant.kind = SpaceMembershipOperationKind::grantRole({SpaceDeviceID(u"d"), SpaceRole::admin});
    auto revoke = operation;
    revoke.kind = SpaceMembershipOperationKind::revokeRole({SpaceDeviceID(u"d"), SpaceRole::admin});
    EXPECT_NE(grant.kind, revoke.kind);
    EXPECT_NE(grant.signingData(), revoke.signingData());

    auto endless = operation;
    endless.createdAt = Date::fromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(endless.signingData().error().path, QStringLiteral("createdAt"));
}

TEST(SpaceMembershipOperation, KindDecodesOnlyThePayloadItsTypeNames)
{
    const auto kind = [](const char* json) { return SpaceMembershipOperationKind::fromJson(*ExactJsonValue::read(QByteArray(json))); };
    const auto misplaced = kind(R"({"type":"grantRole","revokeRole":{"deviceID":"d","role":"admin"}})");
    EXPECT_EQ(misplaced.error().reason, QStringLiteral("missing"));
    EXPECT_EQ(misplaced.error().path, QStringLiteral("grantRole"));
    const auto extra = kind(R"({"type":"leaveSpace","leaveSpace":{"deviceID":" d ","x":1},"grantRole":5,"other":[]})");
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(extra->payload<LeaveSpaceMembershipPayload>()->deviceID, SpaceDeviceID(u"d"));
    for (const char* bad : {R"({"type":"LeaveSpace","LeaveSpace":{"deviceID":"d"}})", R"({"leaveSpace":{"deviceID":"d"}})",
                            R"({"type":"grantRole","grantRole":{"deviceID":"d","role":"Owner"}})", R"({"type":7})"})
        EXPECT_FALSE(kind(bad).has_value()) << bad;
}

TEST(SpaceMembershipOperation, DecodingRefusesWhatAFieldCannotHold)
{
    QByteArray json = SpaceMembershipLog::encodeOperation(renameOperation()).value();
    for (const auto& [from, to] : std::initializer_list<std::pair<QByteArray, QByteArray>>{
             {"\"authorSequence\":7", "\"authorSequence\":-1"},
             {"\"authorSequence\":7", "\"authorSequence\":7.5"},
             {"\"authorSequence\":7", "\"authorSequence\":18446744073709551616"},
             {"\"authorSequence\":7", "\"authorSequence\":\"7\""},
             {"\"signature\":\"+/+/\"", "\"signature\":\"+/+\""},
             {"\"signature\":\"+/+/\"", "\"signature\":null"},
             {"\"createdAt\":724000000", "\"createdAt\":1e999"},
         }) {
        QByteArray changed = json;
        changed.replace(from, to);
        ASSERT_NE(changed, json);
        EXPECT_FALSE(SpaceMembershipLog::decodeOperation(changed).has_value()) << to.constData();
    }
}

} // namespace
