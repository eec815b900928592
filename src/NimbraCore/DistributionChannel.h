#pragma once

#include "NimbraCore/Json.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

namespace nimbra {

// How this build was distributed. Every text is a channel; unknown texts are kept as they are.
struct DistributionChannel {
    QString rawValue;

    static DistributionChannel appStore() { return {QStringLiteral("app-store")}; }
    static DistributionChannel direct() { return {QStringLiteral("direct")}; }
    static DistributionChannel ios() { return {QStringLiteral("ios")}; }
    static DistributionChannel tvos() { return {QStringLiteral("tvos")}; }
    static DistributionChannel visionos() { return {QStringLiteral("visionos")}; }
    static DistributionChannel unspecified() { return {}; }

    // Direct builds sign in with Apple in the browser; the others natively.
    bool usesWebSignIn() const;

    // A bare JSON string.
    QJsonValue toJson() const { return rawValue; }
    static json::Decoded<DistributionChannel> fromJson(const QJsonValue& value);

    bool operator==(const DistributionChannel&) const = default;
};

inline size_t qHash(const DistributionChannel& channel, size_t seed = 0) { return qHash(channel.rawValue, seed); }

} // namespace nimbra
