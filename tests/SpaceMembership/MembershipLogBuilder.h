#pragma once

#include "SpaceMembership/SpaceMembershipOperation.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace orlentis::test {

// An Ed25519 key pair made with OpenSSL.
class Ed25519Key {
public:
    Ed25519Key();
    // RFC 8032 keys are given by their 32-byte seed.
    static Ed25519Key fromSeed(const QByteArray& seed);
    QByteArray publicKey() const;
    QByteArray sign(const QByteArray& message) const;

private:
    struct Free {
        void operator()(void* key) const;
    };
    std::shared_ptr<void> m_key;
};

// Builds a chained, signed membership log: every appended operation names the head of the one
// before it, carries its author's next sequence and a creation time one second after the last.
class MembershipLogBuilder {
public:
    static inline const QString kSpace = QStringLiteral("6f1c2b9e-3d4a-4b5c-8d7e-9f0a1b2c3d4e");

    explicit MembershipLogBuilder(QString spaceID = kSpace);

    // A device record with a fresh key (kept for signing its operations).
    SpaceDeviceRecord device(const QString& id, SpaceRoles roles = {SpaceRole::member});
    SpaceRecord space() const;

    // createSpace by a new owner device `creator`.
    SpaceMembershipOperation& create(const QString& creator = QStringLiteral("owner-1"));
    SpaceMembershipOperation& append(const QString& author, SpaceMembershipOperationKind kind);
    SpaceMembershipOperation& add(const QString& author, const QString& id, SpaceRoles roles = {SpaceRole::member});
    SpaceMembershipOperation& remove(const QString& author, const QString& id);
    SpaceMembershipOperation& grant(const QString& author, const QString& id, SpaceRole role);
    SpaceMembershipOperation& revoke(const QString& author, const QString& id, SpaceRole role);
    SpaceMembershipOperation& rename(const QString& author, const QString& id, const QString& name);
    SpaceMembershipOperation& leave(const QString& author, const QString& id);

    // Signs the operation again with its author's key, after a test changed it.
    void sign(SpaceMembershipOperation& operation) const;
    // Signs it again and makes it the newest link: its heads name the operation before it.
    void relink(size_t index);

    std::vector<SpaceMembershipOperation> operations;

private:
    SpaceID m_spaceID;
    std::map<QString, Ed25519Key> m_keys;
    std::map<QString, std::uint64_t> m_sequences;
    double m_clock = 724'000'000.5; // seconds since 2001, with a fraction
};

} // namespace orlentis::test
