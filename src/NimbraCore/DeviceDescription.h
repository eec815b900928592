#pragma once

#include "NimbraCore/Json.h"

#include <QJsonObject>
#include <QString>

namespace nimbra {

// This device as the service client sends it with a check-in and a support upload.
struct DeviceDescription {
    QString id;
    QString model;
    QString osVersion;
    QString locale;

    // The first 8 characters of `id` (user-perceived characters, so a pair is never split).
    QString shortID() const;

    QJsonObject toJson() const;
    static json::Decoded<DeviceDescription> fromJson(const QJsonObject& object);

    bool operator==(const DeviceDescription&) const = default;
};

} // namespace nimbra
