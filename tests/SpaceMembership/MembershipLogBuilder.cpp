#include "MembershipLogBuilder.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace orlentis::test {

void Ed25519Key::Free::operator()(void* key) const
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
}

Ed25519Key::Ed25519Key()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    EVP_PKEY_CTX_free(context);
    m_key = std::shared_ptr<void>(key, Free());
}

Ed25519Key Ed25519Key::fromSeed(const QByteArray& seed)
{
    Ed25519Key result;
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(seed.constData()), size_t(seed.size()));
    if (!key)
        throw std::runtime_error("not an Ed25519 seed");
    result.m_key = std::shared_ptr<void>(key, Free());
    return result;
}

QByteArray Ed25519Key::publicKey() const
{
    QByteArray bytes(32, '\0');
    size_t length = 32;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key.get()), reinterpret_cast<unsigned char*>(bytes.data()), &length);
    return bytes;
}

QByteArray Ed25519Key::sign(const QByteArray& message) const
{
    QByteArray signature(64, '\0');
    size_t length = 64;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key.get()));
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature;
}

MembershipLogBuilder::MembershipLogBuilder(QString spaceID)
    : m_spaceID(spaceID)
{
}

SpaceDeviceRecord MembershipLogBuilder::device(const QString& id, SpaceRoles roles)
{
    Ed25519Key key;
    m_keys.insert_or_assign(id, key);
    return SpaceDeviceRecord(SpaceDeviceID(id), QStringLiteral("Device ") + id, key.publicKey(), roles,
                             SpaceDeviceStatus::active, std::nullopt, std::nullopt,
                             nimbra::Date::fromSecondsSinceReferenceDate(m_clock));
}

SpaceRecord MembershipLogBuilder::space() const
{
    return SpaceRecord(m_spaceID, u"Home / Office", SpaceSettings{true}, 1, std::nullopt, std::nullopt, {},
                       nimbra::Date::fromSecondsSinceReferenceDate(m_clock));
}

SpaceMembershipOperation& MembershipLogBuilder::create(const QString& creator)
{
    CreateSpaceMembershipPayload payload{space(), device(creator, {SpaceRole::owner})};
    return append(creator, SpaceMembershipOperationKind::createSpace(std::move(payload)));
}

SpaceMembershipOperation& MembershipLogBuilder::append(const QString& author, SpaceMembershipOperationKind kind)
{
    std::vector<SpaceMembershipHead> heads;
    if (!operations.empty())
        heads.push_back(*operations.back().membershipHead());
    m_clock += 1;
    operations.emplace_back(SpaceMembershipOperationID::make(), m_spaceID, SpaceDeviceID(author), ++m_sequences[author],
                            nimbra::Date::fromSecondsSinceReferenceDate(m_clock), std::move(heads), std::move(kind),
                            QByteArray());
    sign(operations.back());
    return operations.back();
}

SpaceMembershipOperation& MembershipLogBuilder::add(const QString& author, const QString& id, SpaceRoles roles)
{
    return append(author, SpaceMembershipOperationKind::addDevice({device(id, roles)}));
}

SpaceMembershipOperation& MembershipLogBuilder::remove(const QString& author, const QString& id)
{
    return append(author, SpaceMembershipOperationKind::removeDevice({SpaceDeviceID(id)}));
}

SpaceMembershipOperation& MembershipLogBuilder::grant(const QString& author, const QString& id, SpaceRole role)
{
    return append(author, SpaceMembershipOperationKind::grantRole({SpaceDeviceID(id), role}));
}

SpaceMembershipOperation& MembershipLogBuilder::revoke(const QString& author, const QString& id, SpaceRole role)
{
    return append(author, SpaceMembershipOperationKind::revokeRole({SpaceDeviceID(id), role}));
}

SpaceMembershipOperation& MembershipLogBuilder::rename(const QString& author, const QString& id, const QString& name)
{
    return append(author, SpaceMembershipOperationKind::renameDevice({SpaceDeviceID(id), name}));
}

SpaceMembershipOperation& MembershipLogBuilder::leave(const QString& author, const QString& id)
{
    return append(author, SpaceMembershipOperationKind::leaveSpace({SpaceDeviceID(id)}));
}

void MembershipLogBuilder::sign(SpaceMembershipOperation& operation) const
{
    const auto key = m_keys.find(operation.authorDeviceID.rawValue);
    if (key == m_keys.end())
        return; // an author the log never added signs nothing
    operation.signature = key->second.sign(*operation.signingData());
}

void MembershipLogBuilder::relink(size_t index)
{
    auto& operation = operations[index];
    operation.previousMembershipHeads.clear();
    if (index > 0)
        operation.previousMembershipHeads.push_back(*operations[index - 1].membershipHead());
    sign(operation);
}

} // namespace orlentis::test
