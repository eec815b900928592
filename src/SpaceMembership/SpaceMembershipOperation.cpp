#include "SpaceMembership/SpaceMembershipOperation.h"

namespace orlentis {

using nimbra::json::ExactJsonValue;
namespace exact = nimbra::json::exact;

SpaceMembershipOperation::SpaceMembershipOperation(SpaceMembershipOperationID id, SpaceID spaceID,
                                                   SpaceDeviceID authorDeviceID, std::uint64_t authorSequence,
                                                   nimbra::Date createdAt,
                                                   std::vector<SpaceMembershipHead> previousMembershipHeads,
                                                   SpaceMembershipOperationKind kind, QByteArray signature)
    : id(std::move(id))
    , spaceID(std::move(spaceID))
    , authorDeviceID(std::move(authorDeviceID))
    , authorSequence(authorSequence)
    , createdAt(createdAt)
    , previousMembershipHeads(SpaceMembershipHead::normalized(std::move(previousMembershipHeads)))
    , kind(std::move(kind))
    , signature(std::move(signature))
{
}

namespace {

ExactJsonValue headsJson(const std::vector<SpaceMembershipHead>& heads)
{
    ExactJsonValue json = ExactJsonValue::array();
    for (const SpaceMembershipHead& head : heads)
        json.append(ExactJsonValue::string(head.rawValue));
    return json;
}

SpaceEncoded contentJson(const SpaceMembershipOperation& operation, const std::vector<SpaceMembershipHead>& heads,
                         SpaceJsonForm form)
{
    auto kind = operation.kind.toJson(form);
    if (!kind)
        return kind;
    auto createdAt = SpaceDigest::date(operation.createdAt, form, u"createdAt");
    if (!createdAt)
        return createdAt;
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("id"), ExactJsonValue::string(operation.id.rawValue));
    json.insert(QStringLiteral("spaceID"), ExactJsonValue::string(operation.spaceID.rawValue));
    json.insert(QStringLiteral("authorDeviceID"), ExactJsonValue::string(operation.authorDeviceID.rawValue));
    json.insert(QStringLiteral("authorSequence"), ExactJsonValue::unsignedInteger(operation.authorSequence));
    json.insert(QStringLiteral("createdAt"), std::move(*createdAt));
    json.insert(QStringLiteral("previousMembershipHeads"), headsJson(heads));
    json.insert(QStringLiteral("kind"), std::move(*kind));
    return json;
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

SpaceEncoded SpaceMembershipOperation::signedContent() const
{
    return contentJson(*this, SpaceMembershipHead::normalized(previousMembershipHeads), SpaceJsonForm::canonical);
}

std::expected<QByteArray, SpaceEncodingError> SpaceMembershipOperation::signingData() const
{
    return canonicalData(false);
}

std::expected<QByteArray, SpaceEncodingError> SpaceMembershipOperation::canonicalData(bool includingSignature) const
{
    auto content = signedContent();
    if (!content)
        return std::unexpected(content.error());
    if (!includingSignature)
        return SpaceDigest::canonicalJSON(*content);
    ExactJsonValue json = ExactJsonValue::object();
    json.insert(QStringLiteral("signedContent"), std::move(*content));
    json.insert(QStringLiteral("signature"), ExactJsonValue::string(base64(signature)));
    return SpaceDigest::canonicalJSON(json);
}

std::expected<SpaceMembershipHead, SpaceEncodingError> SpaceMembershipOperation::membershipHead() const
{
    const auto data = canonicalData(true);
    if (!data)
        return std::unexpected(data.error());
    return SpaceMembershipHead(SpaceDigest::sha256Hex(*data));
}

SpaceEncoded SpaceMembershipOperation::toJson(SpaceJsonForm form) const
{
    auto json = contentJson(*this, previousMembershipHeads, form);
    if (json)
        json->insert(QStringLiteral("signature"), ExactJsonValue::string(base64(signature)));
    return json;
}

nimbra::json::Decoded<SpaceMembershipOperation> SpaceMembershipOperation::fromJson(const ExactJsonValue& json)
{
    const auto id = exact::requiredString(json, u"id");
    if (!id)
        return std::unexpected(id.error());
    const auto spaceID = exact::requiredString(json, u"spaceID");
    if (!spaceID)
        return std::unexpected(spaceID.error());
    const auto author = exact::requiredString(json, u"authorDeviceID");
    if (!author)
        return std::unexpected(author.error());
    const auto sequence = exact::requiredUInt64(json, u"authorSequence");
    if (!sequence)
        return std::unexpected(sequence.error());
    const auto createdAt = SpaceDigest::requiredDate(json, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    const auto headArray = exact::requiredArray(json, u"previousMembershipHeads");
    if (!headArray)
        return std::unexpected(headArray.error());
    std::vector<SpaceMembershipHead> heads;
    qsizetype index = 0;
    for (const ExactJsonValue& head : (*headArray)->elements()) {
        if (head.kind() != ExactJsonValue::Kind::string)
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), index),
                                                        u"previousMembershipHeads"));
        heads.emplace_back(head.stringValue());
        ++index;
    }
    const auto kindJson = exact::requiredObject(json, u"kind");
    if (!kindJson)
        return std::unexpected(kindJson.error());
    auto kind = SpaceMembershipOperationKind::fromJson(**kindJson);
    if (!kind)
        return std::unexpected(nimbra::json::nested(kind.error(), u"kind"));
    const auto signature = exact::requiredBase64(json, u"signature");
    if (!signature)
        return std::unexpected(signature.error());
    return SpaceMembershipOperation(SpaceMembershipOperationID(*id), SpaceID(*spaceID), SpaceDeviceID(*author), *sequence,
                                    *createdAt, std::move(heads), std::move(*kind), *signature);
}

} // namespace orlentis
