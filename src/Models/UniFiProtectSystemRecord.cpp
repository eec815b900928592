#include "Models/UniFiProtectSystemRecord.h"

#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

namespace orlentis {

namespace {

bool sameHost(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace

UniFiProtectSystemRecord UniFiProtectSystemRecord::make(const QUuid& id, const QString& name, const QString& host,
                                                        std::int64_t port, const QString& username,
                                                        const QString& password, const std::optional<QString>& apiKey,
                                                        const std::optional<UniFiProtectSystemIdentity>& identity,
                                                        nimbra::Date createdAt, nimbra::Date updatedAt)
{
    UniFiProtectSystemRecord record;
    record.id = id;
    record.name = nimbra::nonBlankTrimmed(name).value_or(QStringLiteral("UniFi Protect"));
    record.host = nimbra::trimmedText(host);
    record.port = port > 0 ? port : kDefaultPort;
    record.username = username;
    record.password = password;
    if (apiKey)
        record.apiKey = nimbra::trimmedText(*apiKey);
    if (identity && !identity->isEmpty())
        record.identity = identity;
    record.createdAt = createdAt;
    record.updatedAt = updatedAt;
    return record;
}

QString UniFiProtectSystemRecord::displayEndpoint() const
{
    return port == kDefaultPort ? host : host + u':' + QString::number(port);
}

std::optional<QUrl> UniFiProtectSystemRecord::baseURL() const
{
    nimbra::UrlComponents components;
    components.scheme = QStringLiteral("https");
    if (host.isEmpty() || port < 0 || port > 65535 || !components.setHost(host))
        return std::nullopt;
    components.port = static_cast<int>(port);
    const QUrl url(components.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool UniFiProtectSystemRecord::hasSameConnection(const UniFiProtectSystemRecord& other) const
{
    if (!sameHost(host, other.host) || port != other.port)
        return false;
    if (usesAPIKey() != other.usesAPIKey())
        return false;
    if (usesAPIKey())
        return *apiKey == *other.apiKey;
    return username == other.username && password == other.password;
}

bool UniFiProtectSystemRecord::matches(const UniFiProtectSystemRecord& other) const
{
    if (id == other.id)
        return true;
    if (identity && identity->matches(other.identity))
        return true;
    return sameHost(host, other.host) && port == other.port;
}

QJsonObject UniFiProtectSystemRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), nimbra::json::uuidValue(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("host"), host},
                       {QStringLiteral("port"), qint64(port)},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
                       {QStringLiteral("updatedAt"), nimbra::json::dateValue(updatedAt)}};
    nimbra::json::putOptional(object, QStringLiteral("apiKey"), apiKey);
    if (identity)
        object.insert(QStringLiteral("identity"), identity->toJson());
    return object;
}

nimbra::json::Decoded<UniFiProtectSystemRecord> UniFiProtectSystemRecord::fromJson(const QJsonObject& object)
{
    UniFiProtectSystemRecord record;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", record.id);
    reader.required(u"name", record.name);
    reader.required(u"host", record.host);
    reader.required(u"port", record.port);
    reader.required(u"username", record.username);
    reader.required(u"password", record.password);
    reader.optional(u"apiKey", record.apiKey);
    reader.optional(u"identity", record.identity);
    reader.required(u"createdAt", record.createdAt);
    reader.required(u"updatedAt", record.updatedAt);
    return reader.finish(record);
}

} // namespace orlentis
