#pragma once

#include "CameraLANSync/LANSyncConnection.h"

#include <QString>

namespace orlentis {

// Another device that receives configurations, as found on the network.
struct LANSyncPeer {
    QString id;
    QString name;
    QString model;
    QString platform;
    LANSyncEndpoint endpoint;
    bool operator==(const LANSyncPeer&) const = default;
};

// Text from another device for one log line: control characters escaped, at most 300 characters.
QString lanSyncLogText(const QString& text);

} // namespace orlentis
