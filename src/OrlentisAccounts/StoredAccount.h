#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// The account signed in on this device, as the account store keeps it (JSON in one keyring item).
struct StoredAccount {
    enum class AuthenticationKind { apple, device };

    static constexpr std::int64_t currentRecordVersion = 2;

    std::int64_t recordVersion = 1;
    AuthenticationKind authenticationKind = AuthenticationKind::apple;
    QString accountID{};
    std::optional<QString> organizationID{};
    QString token{}; // the session's bearer token; empty while the session is expired
    QString appleUserID{};
    QString email{};
    QString name{};
    std::optional<std::int64_t> stateVersion{};

    // The memberwise form with the device-session rules: a device session belongs to an
    // organization (its own account when none is given) and is at least the current record
    // version. Decoding does not apply them, so a stored record reads back exactly.
    static StoredAccount make(std::int64_t recordVersion, AuthenticationKind kind, QString accountID,
                              std::optional<QString> organizationID, QString token, QString appleUserID, QString email,
                              QString name, std::optional<std::int64_t> stateVersion);

    bool hasSession() const { return !token.isEmpty(); }
    bool isAppleSession() const { return authenticationKind == AuthenticationKind::apple; }
    bool isDeviceSession() const { return authenticationKind == AuthenticationKind::device; }
    // The first 8 characters of the account identifier: how logs name an account.
    QString shortAccountID() const { return accountID.left(8); }

    static QString rawValue(AuthenticationKind kind);
    static std::optional<AuthenticationKind> kindFromRawValue(QStringView text);

    QJsonObject toJson() const;
    // Fails with reason "unknown authentication kind" or "missing Apple subject" besides the
    // usual missing and wrong-type failures.
    static nimbra::json::Decoded<StoredAccount> fromJson(const QJsonObject& object);

    bool operator==(const StoredAccount&) const = default;
};

} // namespace orlentis
