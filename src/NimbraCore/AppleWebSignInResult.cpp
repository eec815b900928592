#include "NimbraCore/AppleWebSignInResult.h"

#include "NimbraCore/JsonFieldReader.h"

namespace nimbra {

json::Decoded<AppleWebSignInResult> AppleWebSignInResult::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(AppleWebSignInResult{
        .account = read.requiredRecord<AccountSummary>(u"account"),
        .appleUserID = read.requiredString(u"appleUserID"),
    });
}

} // namespace nimbra
