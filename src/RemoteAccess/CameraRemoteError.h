#pragma once

#include "NimbraCore/ExactJsonValue.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace orlentis {

// The errors of the remote provisioning client, each with its sentence.
struct CameraRemoteError {
    enum class Case {
        network,
        unauthorized,
        membershipRejected,
        headscaleUnreachable,
        headscaleUnknown,
        staleOperation,
        rateLimited,
        invalidResponse,
        notFound,
    };

    Case errorCase = Case::network;
    std::optional<QString> message;
    std::optional<int> statusCode;          // network only
    std::optional<double> retryAfterSeconds; // rateLimited only

    static CameraRemoteError network(std::optional<int> statusCode, QString message) { return {Case::network, std::move(message), statusCode, {}}; }
    static CameraRemoteError unauthorized(std::optional<QString> message) { return {Case::unauthorized, std::move(message), {}, {}}; }
    static CameraRemoteError invalidResponse(QString message) { return {Case::invalidResponse, std::move(message), {}, {}}; }

    QString errorDescription() const;

    // A failed answer as an error: by the service's code first, then by the status.
    static CameraRemoteError map(int statusCode, const QByteArray& body, const std::map<QString, QString>& lowerCaseHeaders);
    // The whole trimmed "Retry-After" value as a number of seconds; nothing for a date.
    static std::optional<double> parseRetryAfter(const std::map<QString, QString>& lowerCaseHeaders);

    bool operator==(const CameraRemoteError&) const = default;
};

// The service's error body.
struct CameraRemoteErrorResponse {
    std::optional<QString> error;
    std::optional<QString> message;
    std::optional<QString> code;

    // The first of message, error and code that is not empty, else "Unknown backend error".
    QString displayMessage() const;
    static nimbra::json::Decoded<CameraRemoteErrorResponse> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraRemoteErrorResponse&) const = default;
};

} // namespace orlentis
