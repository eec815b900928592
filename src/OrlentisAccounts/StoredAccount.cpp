#include "OrlentisAccounts/StoredAccount.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

namespace json = nimbra::json;

StoredAccount StoredAccount::make(std::int64_t recordVersion, AuthenticationKind kind, QString accountID,
                                  std::optional<QString> organizationID, QString token, QString appleUserID,
                                  QString email, QString name, std::optional<std::int64_t> stateVersion)
{
    StoredAccount account{.recordVersion = recordVersion,
                          .authenticationKind = kind,
                          .accountID = std::move(accountID),
                          .organizationID = std::move(organizationID),
                          .token = std::move(token),
                          .appleUserID = std::move(appleUserID),
                          .email = std::move(email),
                          .name = std::move(name),
                          .stateVersion = stateVersion};
    if (kind == AuthenticationKind::device) {
        if (!account.organizationID)
            account.organizationID = account.accountID;
        account.recordVersion = std::max(account.recordVersion, currentRecordVersion);
    }
    return account;
}

QString StoredAccount::rawValue(AuthenticationKind kind)
{
    return kind == AuthenticationKind::device ? QStringLiteral("device") : QStringLiteral("apple");
}

std::optional<StoredAccount::AuthenticationKind> StoredAccount::kindFromRawValue(QStringView text)
{
    if (text == u"apple")
        return AuthenticationKind::apple;
    if (text == u"device")
        return AuthenticationKind::device;
    return std::nullopt;
}

QJsonObject StoredAccount::toJson() const
{
    QJsonObject object{
        {QStringLiteral("recordVersion"), static_cast<qint64>(recordVersion)},
        {QStringLiteral("authenticationKind"), rawValue(authenticationKind)},
        {QStringLiteral("accountID"), accountID},
        {QStringLiteral("token"), token},
        {QStringLiteral("appleUserID"), appleUserID},
        {QStringLiteral("email"), email},
        {QStringLiteral("name"), name},
    };
    json::putOptional(object, QStringLiteral("organizationID"), organizationID);
    if (stateVersion)
        object.insert(QStringLiteral("stateVersion"), static_cast<qint64>(*stateVersion));
    return object;
}

json::Decoded<StoredAccount> StoredAccount::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    StoredAccount account;
    read.defaulted(u"recordVersion", account.recordVersion);
    std::optional<QString> kindText;
    read.optional(u"authenticationKind", kindText);
    if (read.ok() && kindText) {
        if (const auto kind = kindFromRawValue(*kindText))
            account.authenticationKind = *kind;
        else
            read.fail(json::DecodeError{QStringLiteral("authenticationKind"), QStringLiteral("unknown authentication kind")});
    }
    read.required(u"accountID", account.accountID);
    read.optional(u"organizationID", account.organizationID);
    read.required(u"token", account.token);
    read.defaulted(u"appleUserID", account.appleUserID);
    read.defaulted(u"email", account.email);
    read.defaulted(u"name", account.name);
    read.optional(u"stateVersion", account.stateVersion);
    if (read.ok() && account.isAppleSession() && account.appleUserID.isEmpty() && account.recordVersion <= 1)
        read.fail(json::DecodeError{QStringLiteral("appleUserID"), QStringLiteral("missing Apple subject")});
    return read.finish(std::move(account));
}

} // namespace orlentis
