#pragma once

#include <QJsonObject>
#include <QString>

#include "NimbraCore/Json.h"

namespace orlentis {

// A device as it introduces itself in a Hello and is shown to the other person.
struct LANSyncDevice {
    QString id;
    QString name;
    QString model;
    QString platform;
    QString appVersion;

    // A sender's name and model are shown in one line of an offer: longer ones are cut on reading.
    static constexpr qsizetype kMaxShownLength = 256;

    static QString currentPlatform() { return QStringLiteral("Linux"); }

    // What kind of device the model and platform name ("Mac", "iPhone", the model itself, "Device").
    static QString kind(const QString& model, const QString& platform);
    // A freedesktop icon name for that kind.
    static QString symbol(const QString& model, const QString& platform);
    QString kind() const { return kind(model, platform); }
    // The start of the identifier, enough to tell two devices of one name apart ("3F2A91").
    QString shortID() const { return id.left(6).toUpper(); }
    QString symbol() const { return symbol(model, platform); }

    QJsonObject toJson() const;
    static nimbra::json::Decoded<LANSyncDevice> fromJson(const QJsonObject& object);
    bool operator==(const LANSyncDevice&) const = default;
};

} // namespace orlentis
