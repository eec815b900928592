#pragma once

#include "SpaceMembership/SpaceMembershipOperation.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace orlentis {

// Reads and writes a membership log as a JSON array of operations in their stored form. A log
// comes from other devices, so it is bounded before anything is replayed: at most
// kMaximumOperations operations of at most kMaximumOperationBytes each, nesting no deeper than
// any record needs.
namespace SpaceMembershipLog {

inline constexpr qsizetype kMaximumOperations = 10'000;
inline constexpr qsizetype kMaximumOperationBytes = 64 * 1024;
// An operation nests six levels (log, operation, kind, payload, Space record, settings or heads).
inline constexpr int kMaximumDepth = 16;

nimbra::json::Decoded<std::vector<SpaceMembershipOperation>> decodeOperations(QByteArrayView bytes);
nimbra::json::Decoded<SpaceMembershipOperation> decodeOperation(QByteArrayView bytes);

std::expected<QByteArray, SpaceEncodingError> encodeOperations(const std::vector<SpaceMembershipOperation>& operations);
std::expected<QByteArray, SpaceEncodingError> encodeOperation(const SpaceMembershipOperation& operation);

} // namespace SpaceMembershipLog

} // namespace orlentis
