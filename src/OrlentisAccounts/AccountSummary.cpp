#include "OrlentisAccounts/AccountSummary.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

namespace json = nimbra::json;

QJsonObject AccountSummary::toJson() const
{
    QJsonObject object{
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
    json::putOptional(object, QStringLiteral("asOf"), asOf);
    return object;
}

json::Decoded<AccountSummary> AccountSummary::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    AccountSummary summary;
    read.required(u"accountID", summary.accountID);
    read.defaulted(u"email", summary.email);
    read.defaulted(u"name", summary.name);
    read.optional(u"asOf", summary.asOf);
    return read.finish(std::move(summary));
}

json::Decoded<AppleWebSignInResult> AppleWebSignInResult::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    AppleWebSignInResult result;
    read.required(u"account", result.account);
    read.required(u"appleUserID", result.appleUserID);
    return read.finish(std::move(result));
}

} // namespace orlentis
