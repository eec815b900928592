#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orlentis {

// The account as the service describes it.
struct AccountSummary {
    QString accountID;
    QString email;
    QString name;
    std::optional<QString> asOf; // the service's date text

    QJsonObject toJson() const;
    static nimbra::json::Decoded<AccountSummary> fromJson(const QJsonObject& object);

    bool operator==(const AccountSummary&) const = default;
};

// The answer that completes a browser sign-in.
struct AppleWebSignInResult {
    AccountSummary account;
    QString appleUserID;

    static nimbra::json::Decoded<AppleWebSignInResult> fromJson(const QJsonObject& object);
    bool operator==(const AppleWebSignInResult&) const = default;
};

} // namespace orlentis
