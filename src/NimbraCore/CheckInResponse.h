#pragma once

#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/ServiceStatus.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace nimbra {

// The service's answer to a device check-in. The status keys stand at the top level of the
// answer, beside "session" and "account". Decoded only; never encoded.
struct CheckInResponse {
    enum class Session { none, valid, expired, revoked };

    ServiceStatus status;
    Session session = Session::none;
    std::optional<AccountSummary> account = std::nullopt;

    // A session text this version does not know reads as `none` (with a warning) so a newer
    // service cannot break check-ins; the other fields are strict.
    static json::Decoded<CheckInResponse> fromJson(const QJsonObject& object);

    // A session on its own: exactly the four raw texts, case-sensitive.
    static QString rawValue(Session session);
    static std::optional<Session> sessionFromRawValue(QStringView text);
    static QJsonValue sessionToJson(Session session) { return rawValue(session); }
    static json::Decoded<Session> sessionFromJson(const QJsonValue& value);

    bool operator==(const CheckInResponse&) const = default;
};

inline size_t qHash(CheckInResponse::Session session, size_t seed = 0)
{
    return ::qHash(static_cast<int>(session), seed);
}

} // namespace nimbra
