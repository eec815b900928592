#include "NimbraCore/AccountSummary.h"

#include "NimbraCore/JsonFieldReader.h"

namespace nimbra {

QJsonObject AccountSummary::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
}

json::Decoded<AccountSummary> AccountSummary::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(AccountSummary{
        .accountID = read.requiredString(u"accountID"),
        .email = read.requiredString(u"email"),
        .name = read.requiredString(u"name"),
    });
}

} // namespace nimbra
