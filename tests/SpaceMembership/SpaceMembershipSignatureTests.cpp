#include "MembershipLogBuilder.h"
#include "MembershipOracle.h"

#include "SpaceMembership/SpaceEd25519SignatureVerifier.h"
#include "SpaceMembership/SpaceMembershipLog.h"
#include "SpaceMembership/SpaceMembershipReducer.h"

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;
using Case = SpaceMembershipValidationError::Case;

namespace {

struct Rfc8032Vector {
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(SpaceEd25519SignatureVerifier, VerifiesTheRfc8032Vectors)
{
    const SpaceEd25519SignatureVerifier verifier;
    for (const auto& vector : kVectors) {
        const QByteArray key = QByteArray::fromHex(vector.publicKey);
        const QByteArray message = QByteArray::fromHex(vector.message);
        const QByteArray signature = QByteArray::fromHex(vector.signature);
        EXPECT_EQ(Ed25519Key::fromSeed(QByteArray::fromHex(vector.seed)).publicKey(), key);
        EXPECT_EQ(verifier.verify(signature, message, key), true) << vector.message;
        EXPECT_EQ(verifier.verify(signature, message + "x", key), false);
        QByteArray flipped = signature;
        flipped[10] = char(flipped[10] ^ 1);
        EXPECT_EQ(verifier.verify(flipped, message, key), false);
        for (const qsizetype length : {0, 63, 65})
            EXPECT_EQ(verifier.verify(signature.left(length).leftJustified(length, 'x'), message, key), false) << length;
    }
    const QByteArray signature = QByteArray::fromHex(kVectors[0].signature);
    for (const qsizetype length : {0, 31, 33})
        EXPECT_EQ(verifier.verify(signature, {}, QByteArray(length, 'k')).error(), SpaceMembershipSignatureError::invalidPublicKey) << length;
}

TEST(SpaceMembershipSignatures, APythonSignatureVerifiesAndAChangedTimeFails)
{
    MembershipLogBuilder log;
    log.create();
    const QByteArray stored = SpaceMembershipLog::encodeOperation(log.operations[0]).value();
    const auto signedByPython = SpaceMembershipLog::decodeOperation(runMembershipOracle(QStringLiteral("sign"), stored));
    ASSERT_TRUE(signedByPython.has_value());
    EXPECT_NE(signedByPython->signature, log.operations[0].signature);

    const auto replayed = SpaceMembershipReducer::replay({*signedByPython});
    ASSERT_TRUE(replayed.has_value()) << replayed.error().message().toStdString();
    EXPECT_EQ(replayed->appliedOperationIDs, std::vector{signedByPython->id});

    auto changed = *signedByPython;
    changed.createdAt = changed.createdAt.addingSeconds(0.001);
    const auto refused = SpaceMembershipReducer::replay({changed});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), QStringLiteral("Membership operation %1 has an invalid signature from owner-1.")
                                             .arg(changed.id.rawValue));
}

TEST(SpaceMembershipSignatures, OptionsDecideWhetherAndHowSignaturesAreChecked)
{
    MembershipLogBuilder log;
    log.create();
    log.add(QStringLiteral("owner-1"), QStringLiteral("tablet"));
    auto unsignedLog = log.operations;
    for (auto& operation : unsignedLog)
        operation.signature.clear();
    for (size_t i = 1; i < unsignedLog.size(); ++i)
        unsignedLog[i].previousMembershipHeads = {*unsignedLog[i - 1].membershipHead()};

    // The default requires Ed25519 signatures.
    EXPECT_TRUE(SpaceMembershipReducer::replay(log.operations).has_value());
    const auto refused = SpaceMembershipReducer::replay(unsignedLog);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().validationError()->errorCase(), Case::invalidSignature);

    // Only an explicit choice accepts any signature bytes.
    EXPECT_TRUE(SpaceMembershipReducer::replay(unsignedLog, SpaceMembershipReplayOptions::unverified()).has_value());

    const SpaceMembershipReplayOptions requiredWithout(true, nullptr);
    const auto noVerifier = SpaceMembershipReducer::replay(log.operations, requiredWithout);
    ASSERT_FALSE(noVerifier.has_value());
    EXPECT_EQ(noVerifier.error().message(),
              QStringLiteral("Membership operation %1 requires signature verification, but no verifier was provided.")
                  .arg(log.operations[0].id.rawValue));

    const SpaceMembershipReplayOptions optionalWith(false, std::make_shared<SpaceEd25519SignatureVerifier>());
    EXPECT_EQ(SpaceMembershipReducer::replay(unsignedLog, optionalWith).error().validationError()->errorCase(),
              Case::invalidSignature);

    // A key of the wrong length is only noticed when its device's operation is verified.
    MembershipLogBuilder shortKey;
    auto& create = shortKey.create();
    auto payload = *create.kind.payload<CreateSpaceMembershipPayload>();
    payload.creatorDevice.publicKey.chop(1);
    create.kind = SpaceMembershipOperationKind::createSpace(payload);
    EXPECT_TRUE(SpaceMembershipReducer::replay(shortKey.operations, SpaceMembershipReplayOptions::unverified()).has_value());
    const auto invalidKey = SpaceMembershipReducer::replay(shortKey.operations);
    ASSERT_FALSE(invalidKey.has_value());
    EXPECT_EQ(invalidKey.error().reason, (std::variant<SpaceMembershipValidationError, SpaceMembershipSignatureError, SpaceEncodingError>(
                                             SpaceMembershipSignatureError::invalidPublicKey)));
}

} // namespace
