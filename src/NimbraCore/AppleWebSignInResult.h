#pragma once

#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace nimbra {

// The service's answer when a browser Sign in with Apple is completed. Decoded only.
struct AppleWebSignInResult {
    AccountSummary account;
    QString appleUserID;

    static json::Decoded<AppleWebSignInResult> fromJson(const QJsonObject& object);

    bool operator==(const AppleWebSignInResult&) const = default;
};

} // namespace nimbra
