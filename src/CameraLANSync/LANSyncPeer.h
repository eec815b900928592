#pragma once

#include "CameraLANSync/LANSyncConnection.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// Another device that receives configurations, as found on the network.
struct LANSyncPeer {
    QString id;
    QString name;
    QString model;
    QString platform;
    std::int64_t protocolVersion = 0;
    std::optional<QString> configuration; // its advertised configuration fingerprint token
    LANSyncEndpoint endpoint;

    QString kind() const;
    QString symbol() const;

    // The peer an advertisement describes, or nothing without a TXT "id". Keys are compared as
    // DNS-SD does, ignoring case; values are read as UTF-8.
    static std::optional<LANSyncPeer> fromAdvertisement(const QString& instanceName, const QMap<QByteArray, QByteArray>& txt,
                                                        const LANSyncEndpoint& endpoint);
    // An optional sign then decimal digits that fit in 64 bits; anything else is 0.
    static std::int64_t readProtocolVersion(const QByteArray& text);

    bool operator==(const LANSyncPeer&) const = default;
};

// Text from another device for one log line: control characters escaped, at most 300 characters.
QString lanSyncLogText(const QString& text);

} // namespace orlentis
