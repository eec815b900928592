#pragma once

#include <QJsonObject>
#include <QString>

namespace orlentis {

// This device as the account service sees it: its identifier (43 base64url characters, a
// digest, never the machine's own identifier), model, system version, locale and display name.
struct DeviceDescription {
    QString id;
    QString model;
    QString osVersion;
    QString locale;
    QString name;

    // The first 8 characters of `id`, for logs and short labels.
    QString shortID() const;

    bool operator==(const DeviceDescription&) const = default;
};

} // namespace orlentis
