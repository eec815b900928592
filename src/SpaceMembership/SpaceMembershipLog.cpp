#include "SpaceMembership/SpaceMembershipLog.h"

namespace orlentis::SpaceMembershipLog {

using nimbra::json::ExactJsonValue;

namespace {

nimbra::json::DecodeError tooLarge(QString reason)
{
    return {QString(), std::move(reason)};
}

ExactJsonValue::ReadOptions readOptions()
{
    return {.maximumDepth = kMaximumDepth, .duplicateKeys = ExactJsonValue::DuplicateKeys::refuse};
}

} // namespace

nimbra::json::Decoded<std::vector<SpaceMembershipOperation>> decodeOperations(QByteArrayView bytes)
{
    // Each operation may take its full size plus a separator; nothing longer can be a valid log.
    if (bytes.size() > kMaximumOperations * (kMaximumOperationBytes + 1) + 2)
        return std::unexpected(tooLarge(QStringLiteral("log too large")));
    const auto json = ExactJsonValue::read(bytes, readOptions());
    if (!json)
        return std::unexpected(json.error());
    if (json->kind() != ExactJsonValue::Kind::array)
        return std::unexpected(nimbra::json::wrongType(u""));
    if (qsizetype(json->elements().size()) > kMaximumOperations)
        return std::unexpected(tooLarge(QStringLiteral("more than %1 operations").arg(kMaximumOperations)));
    std::vector<SpaceMembershipOperation> operations;
    operations.reserve(json->elements().size());
    qsizetype index = 0;
    for (const ExactJsonValue& element : json->elements()) {
        if (element.write().size() > kMaximumOperationBytes)
            return std::unexpected(nimbra::json::nested(tooLarge(QStringLiteral("operation too large")), index));
        auto operation = SpaceMembershipOperation::fromJson(element);
        if (!operation)
            return std::unexpected(nimbra::json::nested(operation.error(), index));
        operations.push_back(std::move(*operation));
        ++index;
    }
    return operations;
}

nimbra::json::Decoded<SpaceMembershipOperation> decodeOperation(QByteArrayView bytes)
{
    if (bytes.size() > kMaximumOperationBytes)
        return std::unexpected(tooLarge(QStringLiteral("operation too large")));
    const auto json = ExactJsonValue::read(bytes, readOptions());
    if (!json)
        return std::unexpected(json.error());
    return SpaceMembershipOperation::fromJson(*json);
}

std::expected<QByteArray, SpaceEncodingError> encodeOperations(const std::vector<SpaceMembershipOperation>& operations)
{
    ExactJsonValue json = ExactJsonValue::array();
    for (const SpaceMembershipOperation& operation : operations) {
        auto encoded = operation.toJson();
        if (!encoded)
            return std::unexpected(encoded.error());
        json.append(std::move(*encoded));
    }
    return json.write();
}

std::expected<QByteArray, SpaceEncodingError> encodeOperation(const SpaceMembershipOperation& operation)
{
    auto encoded = operation.toJson();
    if (!encoded)
        return std::unexpected(encoded.error());
    return encoded->write();
}

} // namespace orlentis::SpaceMembershipLog
