#pragma once

#include "CameraONVIF/XmlElement.h"
#include "Models/CameraDeviceIdentity.h"

#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orlentis {

// One ONVIF device as discovery knows it, merged over everything heard about it.
struct DiscoveredOnvifCamera {
    QString id;
    QString name;
    QUrl serviceURL;
    CameraDeviceIdentity deviceIdentity;
    QStringList scopes;

    // The host of the service address; its whole text when it has none.
    QString address() const;
    bool operator==(const DiscoveredOnvifCamera&) const = default;
};

// Stateless reading of WS-Discovery Hello, ProbeMatch and Bye elements (both the 2005 and 2009
// dialects: elements are found by local name only) and the keys the discovery table uses.
class OnvifDiscoveryReader {
public:
    // A name is shown in one line of a list; a datagram could carry 60,000 characters of one.
    static constexpr qsizetype kMaxNameLength = 256;

    static std::optional<DiscoveredOnvifCamera> discoveredCamera(const XmlElement& element);
    static QSet<QString> byeKeys(const XmlElement& bye);
    static std::optional<QUrl> preferredServiceURL(const QList<QUrl>& urls);
    static std::optional<QString> serviceKey(const QUrl& url);
    static std::optional<QString> normalizedEndpointReference(const std::optional<QString>& reference);
    static QString discoveryKey(const std::optional<QString>& endpointReference, const QUrl& serviceURL);
    static bool describesSameDevice(const DiscoveredOnvifCamera& a, const DiscoveredOnvifCamera& b);
    static QStringList mergedScopes(const QStringList& first, const QStringList& second);
    static DiscoveredOnvifCamera mergedCamera(const DiscoveredOnvifCamera& existing,
                                              const DiscoveredOnvifCamera& update);

    // Discovery is unauthenticated, so only video devices are listed: Types naming an ONVIF
    // NetworkVideoTransmitter or Device, or an ONVIF scope. A PC's or printer's Hello is not a camera.
    static bool isVideoDevice(const XmlElement& element);
    // A sender may only announce itself, and only from a local-network address: every advertised
    // address whose host is not the sender's own address is dropped.
    static bool isLocalNetworkAddress(const QHostAddress& address);
    static bool hostIsSender(const QUrl& url, const QHostAddress& sender);

    // Space-separated list text; tabs and line feeds stay inside the pieces.
    static QStringList listItems(const QString& text);
};

} // namespace orlentis
