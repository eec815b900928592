#pragma once

#include "Models/UniFiProtectSystemIdentity.h"

#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace orlentis {

// A UniFi Protect console the user added. `make` normalises; the decoder keeps every stored
// value exactly. Credentials are stored in the record as plain text values.
struct UniFiProtectSystemRecord {
    static constexpr std::int64_t kDefaultPort = 443;

    QUuid id;
    QString name;
    QString host;
    std::int64_t port = kDefaultPort;
    QString username;
    QString password;
    std::optional<QString> apiKey;
    std::optional<UniFiProtectSystemIdentity> identity;
    nimbra::Date createdAt;
    nimbra::Date updatedAt;

    // Trims name (blank gives "UniFi Protect"), host and a present API key; a port of 0 or
    // below gives 443; an empty identity is dropped.
    static UniFiProtectSystemRecord make(const QUuid& id, const QString& name, const QString& host, std::int64_t port,
                                         const QString& username, const QString& password,
                                         const std::optional<QString>& apiKey,
                                         const std::optional<UniFiProtectSystemIdentity>& identity,
                                         nimbra::Date createdAt, nimbra::Date updatedAt);

    bool usesAPIKey() const { return apiKey && !apiKey->isEmpty(); }
    // "host", or "host:port" when the port is not 443.
    QString displayEndpoint() const;
    // https://host:port with the port always written; nothing when the host cannot form a URL.
    std::optional<QUrl> baseURL() const;
    // Same host (case-insensitive) and port, and the same key, or the same user and password
    // when neither has a key.
    bool hasSameConnection(const UniFiProtectSystemRecord& other) const;
    // Same entry, same console identity, or same host and port.
    bool matches(const UniFiProtectSystemRecord& other) const;

    QJsonObject toJson() const;
    static nimbra::json::Decoded<UniFiProtectSystemRecord> fromJson(const QJsonObject& object);

    bool operator==(const UniFiProtectSystemRecord&) const = default;
};

} // namespace orlentis
