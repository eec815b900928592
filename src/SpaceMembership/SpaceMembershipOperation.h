#pragma once

#include "SpaceMembership/SpaceMembershipHead.h"
#include "SpaceMembership/SpaceMembershipOperationID.h"
#include "SpaceMembership/SpaceMembershipOperationKind.h"

#include <cstdint>
#include <expected>

namespace orlentis {

// One signed operation of a Space's membership log. The author fills in every field, signs
// signingData() with its Ed25519 key and stores the signature; later operations name this one by
// its membershipHead().
struct SpaceMembershipOperation {
    SpaceMembershipOperationID id;
    SpaceID spaceID;
    SpaceDeviceID authorDeviceID;
    std::uint64_t authorSequence = 0;
    nimbra::Date createdAt;
    // Kept without repeats in ascending order by the constructor and decoding; assigning the
    // field stores what is assigned, and the signed bytes normalize it afresh.
    std::vector<SpaceMembershipHead> previousMembershipHeads;
    SpaceMembershipOperationKind kind;
    QByteArray signature;

    SpaceMembershipOperation() = default;
    SpaceMembershipOperation(SpaceMembershipOperationID id, SpaceID spaceID, SpaceDeviceID authorDeviceID,
                             std::uint64_t authorSequence, nimbra::Date createdAt,
                             std::vector<SpaceMembershipHead> previousMembershipHeads, SpaceMembershipOperationKind kind,
                             QByteArray signature);

    SpaceMembershipOperationType operationType() const { return kind.operationType(); }

    // The canonical bytes of every field but the signature: what the author signs.
    std::expected<QByteArray, SpaceEncodingError> signingData() const;
    // With the signature: {"signature":"<Base64>","signedContent":<signing data>}.
    std::expected<QByteArray, SpaceEncodingError> canonicalData(bool includingSignature) const;
    // The hexadecimal SHA-256 of the canonical data with the signature.
    std::expected<SpaceMembershipHead, SpaceEncodingError> membershipHead() const;

    // The stored form: dates as seconds since 2001 in their shortest exact text, the signature
    // and keys as Base64, the sequence as an exact integer; every field reads back unchanged.
    SpaceEncoded toJson(SpaceJsonForm form = SpaceJsonForm::stored) const;
    static nimbra::json::Decoded<SpaceMembershipOperation> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const SpaceMembershipOperation&) const = default;

private:
    SpaceEncoded signedContent() const;
};

} // namespace orlentis
