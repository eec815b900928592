#include "NimbraCore/StoredAccount.h"

#include "NimbraCore/JsonFieldReader.h"

namespace nimbra {

QJsonObject StoredAccount::toJson() const
{
    return QJsonObject{
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("token"), token},
        {QStringLiteral("appleUserID"), appleUserID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
}

json::Decoded<StoredAccount> StoredAccount::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(StoredAccount{
        .accountID = read.requiredString(u"accountID"),
        .token = read.requiredString(u"token"),
        .appleUserID = read.requiredString(u"appleUserID"),
        .email = read.requiredString(u"email"),
        .name = read.requiredString(u"name"),
    });
}

} // namespace nimbra
