#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace nimbra {

// The signed-in account as the device keeps it (in the keychain, as this JSON).
struct StoredAccount {
    QString accountID;
    QString token; // the session's bearer token; empty when there is no session
    QString appleUserID;
    QString email;
    QString name;

    bool hasSession() const { return !token.isEmpty(); }

    QJsonObject toJson() const;
    static json::Decoded<StoredAccount> fromJson(const QJsonObject& object);

    bool operator==(const StoredAccount&) const = default;
};

} // namespace nimbra
