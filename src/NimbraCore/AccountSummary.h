#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace nimbra {

// The account as the service reports it.
struct AccountSummary {
    QString accountID;
    QString email;
    QString name;

    QJsonObject toJson() const;
    static json::Decoded<AccountSummary> fromJson(const QJsonObject& object);

    bool operator==(const AccountSummary&) const = default;
};

} // namespace nimbra
