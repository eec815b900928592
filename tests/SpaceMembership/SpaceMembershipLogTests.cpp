#include "MembershipLogBuilder.h"

#include "SpaceMembership/SpaceMembershipLog.h"
#include "SpaceMembership/SpaceMembershipReducer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;

namespace {

// A log of every kind written, chained and signed by python3-cryptography.
TEST(SpaceMembershipLog, ReplaysALogSignedElsewhere)
{
    QFile file(QStringLiteral(ORLENTIS_TEST_DATA_DIR "/python-household-log.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto log = SpaceMembershipLog::decodeOperations(file.readAll());
    ASSERT_TRUE(log.has_value()) << log.error().message().toStdString();
    const auto state = SpaceMembershipReducer::verify(*log);
    ASSERT_TRUE(state.has_value()) << state.error().message().toStdString();
    EXPECT_EQ(state->ownerDeviceIDs(), std::vector{SpaceDeviceID(u"owner-1")});
    EXPECT_EQ(state->device(SpaceDeviceID(u"member-1"))->displayName, QStringLiteral("Den"));
    EXPECT_EQ(state->device(SpaceDeviceID(u"member-1"))->status, SpaceDeviceStatus::removed);
    EXPECT_EQ(state->device(SpaceDeviceID(u"admin-1"))->status, SpaceDeviceStatus::left);
    EXPECT_EQ(state->currentMembershipHead(), log->back().membershipHead().value());
}

TEST(SpaceMembershipLog, BoundsWhatAPeerCanSend)
{
    MembershipLogBuilder b;
    b.create();
    const QByteArray operation = SpaceMembershipLog::encodeOperation(b.operations[0]).value();

    // 10,000 operations pass the bound (and then fail on their content); one more does not.
    const auto repeated = [&](qsizetype count) {
        QByteArray log("[");
        for (qsizetype i = 0; i < count; ++i)
            log += (i ? "," : "") + operation;
        return log + "]";
    };
    const auto atLimit = SpaceMembershipLog::decodeOperations(repeated(SpaceMembershipLog::kMaximumOperations));
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(SpaceMembershipReducer::replay(*atLimit)->duplicateOperationIDs.size(), 9'999u);
    EXPECT_EQ(SpaceMembershipLog::decodeOperations(repeated(SpaceMembershipLog::kMaximumOperations + 1)).error().reason,
              QStringLiteral("more than 10000 operations"));

    // An operation larger than 64 KiB is refused, alone or in a log.
    auto large = b.operations[0];
    large.kind = SpaceMembershipOperationKind::renameDevice({SpaceDeviceID(u"d"), QString(70'000, u'x')});
    const QByteArray largeJson = SpaceMembershipLog::encodeOperation(large).value();
    EXPECT_EQ(SpaceMembershipLog::decodeOperation(largeJson).error().reason, QStringLiteral("operation too large"));
    const auto inLog = SpaceMembershipLog::decodeOperations("[" + operation + "," + largeJson + "]");
    EXPECT_EQ(inLog.error().reason, QStringLiteral("operation too large"));
    EXPECT_EQ(inLog.error().path, QStringLiteral("[1]"));

    // Nesting deeper than any record needs is refused before decoding.
    QByteArray deep = operation;
    deep.replace("\"signature\":", "\"extra\":" + QByteArray(20, '[') + QByteArray(20, ']') + ",\"signature\":");
    EXPECT_EQ(SpaceMembershipLog::decodeOperation(deep).error().reason, QStringLiteral("malformed JSON"));
    QByteArray shallow = operation;
    shallow.replace("\"signature\":", "\"extra\":[[1]],\"signature\":");
    EXPECT_TRUE(SpaceMembershipLog::decodeOperation(shallow).has_value());

    EXPECT_EQ(SpaceMembershipLog::decodeOperations("{}").error().reason, QStringLiteral("wrong type"));
    EXPECT_FALSE(SpaceMembershipLog::decodeOperation("{\"id\":1,\"id\":2}").has_value());
}

} // namespace
