#include "CameraONVIF/OnvifDiscoveryReader.h"

#include "CameraSupport/TypedName.h"

#include <QRegularExpression>

#include <libxml/tree.h>

namespace orlentis {

namespace {

const QString kDefaultDevicePath = QStringLiteral("/onvif/device_service");
const QString kONVIFScopePrefix = QStringLiteral("onvif://www.onvif.org/");
const QByteArray kNetworkVideoTransmitterNamespace = "http://www.onvif.org/ver10/network/wsdl";
const QByteArray kDeviceNamespace = "http://www.onvif.org/ver10/device/wsdl";

QString hostOf(const QUrl& url)
{
    QString host = url.host();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host;
}

std::optional<QUrl> parsedAbsoluteURL(const QString& piece)
{
    const QUrl url(piece, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// The decoded value of the first scope of the given kind ("/name/", "/hardware/"), underscores read
// as spaces; empty when there is none.
QString scopeValue(const QStringList& scopes, const QString& kind)
{
    for (const QString& scope : scopes) {
        const qsizetype at = scope.lastIndexOf(kind, -1, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QString raw = scope.mid(at + kind.size());
        const QByteArray bytes = raw.toUtf8();
        QString decoded = QUrl::fromPercentEncoding(bytes);
        // A malformed escape keeps the text as written.
        static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
        if (raw.contains(badEscape) || decoded.contains(QChar::ReplacementCharacter))
            decoded = raw;
        return decoded.replace(u'_', u' ');
    }
    return {};
}

} // namespace

QString DiscoveredOnvifCamera::address() const
{
    const QString host = hostOf(serviceURL);
    return host.isEmpty() ? serviceURL.toString(QUrl::FullyEncoded) : host;
}

QStringList OnvifDiscoveryReader::listItems(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

std::optional<DiscoveredOnvifCamera> OnvifDiscoveryReader::discoveredCamera(const XmlElement& element)
{
    std::optional<QString> endpointReference;
    if (const auto reference = element.firstElement(u"EndpointReference"))
        endpointReference = reference->stringValue(u"Address");
    const QStringList scopes = listItems(element.stringValue(u"Scopes").value_or(QString()));
    QList<QUrl> addresses;
    for (const QString& piece : listItems(element.stringValue(u"XAddrs").value_or(QString())))
        if (const auto url = parsedAbsoluteURL(piece))
            addresses.append(*url);
    const auto serviceURL = preferredServiceURL(addresses);
    if (!serviceURL)
        return std::nullopt;

    // Anyone on the network chooses these: a name that is only breaks or control characters gives
    // way to the model, then the address.
    QString name = TypedName::fromNetwork({scopeValue(scopes, QStringLiteral("/name/")),
                                           scopeValue(scopes, QStringLiteral("/hardware/")), hostOf(*serviceURL)},
                                          kMaxNameLength);
    if (name.isEmpty())
        name = QStringLiteral("ONVIF Camera");
    DiscoveredOnvifCamera camera;
    camera.id = discoveryKey(endpointReference, *serviceURL);
    camera.name = name;
    camera.serviceURL = *serviceURL;
    camera.deviceIdentity = CameraDeviceIdentity::make(endpointReference, {}, {}, {}, {}, {}, scopes);
    camera.scopes = scopes;
    return camera;
}

QSet<QString> OnvifDiscoveryReader::byeKeys(const XmlElement& bye)
{
    QSet<QString> keys;
    if (const auto reference = bye.firstElement(u"EndpointReference"))
        if (const auto normalized = normalizedEndpointReference(reference->stringValue(u"Address")))
            keys.insert(QStringLiteral("onvif:") + *normalized);
    for (const QString& piece : listItems(bye.stringValue(u"XAddrs").value_or(QString())))
        if (const auto url = parsedAbsoluteURL(piece))
            if (const auto key = serviceKey(*url))
                keys.insert(QStringLiteral("url:") + *key);
    return keys;
}

std::optional<QUrl> OnvifDiscoveryReader::preferredServiceURL(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return std::nullopt;
    for (const QUrl& url : urls) {
        const QString host = hostOf(url);
        if (!host.isEmpty() && !host.startsWith(QStringLiteral("169.254.")) && !host.contains(u':'))
            return url;
    }
    for (const QUrl& url : urls) {
        const QString host = hostOf(url);
        if (!host.isEmpty() && !host.startsWith(QStringLiteral("169.254.")))
            return url;
    }
    return urls.first();
}

std::optional<QString> OnvifDiscoveryReader::serviceKey(const QUrl& input)
{
    if (!input.isValid())
        return std::nullopt;
    QUrl url = input;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        scheme = QStringLiteral("http");
    url.setScheme(scheme);
    url.setHost(host);
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    if (url.path().isEmpty() || url.path() == QStringLiteral("/"))
        url.setPath(kDefaultDevicePath);
    if ((scheme == QStringLiteral("http") && url.port() == 80) || (scheme == QStringLiteral("https") && url.port() == 443))
        url.setPort(-1);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toLower();
}

std::optional<QString> OnvifDiscoveryReader::normalizedEndpointReference(const std::optional<QString>& reference)
{
    if (!reference)
        return std::nullopt;
    QString text = reference->trimmed().toLower();
    if (text.startsWith(QStringLiteral("urn:")))
        text.remove(0, 4);
    if (text.startsWith(QStringLiteral("uuid:")))
        text.remove(0, 5);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString OnvifDiscoveryReader::discoveryKey(const std::optional<QString>& endpointReference, const QUrl& serviceURL)
{
    if (const auto normalized = normalizedEndpointReference(endpointReference))
        return QStringLiteral("onvif:") + *normalized;
    if (const auto key = serviceKey(serviceURL))
        return QStringLiteral("url:") + *key;
    return QStringLiteral("url:") + serviceURL.toString(QUrl::FullyEncoded).toLower();
}

bool OnvifDiscoveryReader::describesSameDevice(const DiscoveredOnvifCamera& a, const DiscoveredOnvifCamera& b)
{
    if (a.deviceIdentity.matches(b.deviceIdentity))
        return true;
    return serviceKey(a.serviceURL) == serviceKey(b.serviceURL);
}

QStringList OnvifDiscoveryReader::mergedScopes(const QStringList& first, const QStringList& second)
{
    QStringList result;
    QSet<QString> seen;
    for (const QStringList* list : {&first, &second})
        for (const QString& scope : *list)
            if (!seen.contains(scope.toLower())) {
                seen.insert(scope.toLower());
                result.append(scope);
            }
    return result;
}

DiscoveredOnvifCamera OnvifDiscoveryReader::mergedCamera(const DiscoveredOnvifCamera& existing,
                                                         const DiscoveredOnvifCamera& update)
{
    DiscoveredOnvifCamera merged;
    merged.serviceURL = *preferredServiceURL({update.serviceURL, existing.serviceURL});
    merged.deviceIdentity = existing.deviceIdentity.merged(update.deviceIdentity);
    merged.scopes = mergedScopes(existing.scopes, update.scopes);
    merged.name = update.name.trimmed().isEmpty() ? existing.name : update.name;
    merged.id = discoveryKey(merged.deviceIdentity.onvifEndpointReference, merged.serviceURL);
    return merged;
}

bool OnvifDiscoveryReader::isVideoDevice(const XmlElement& element)
{
    if (const auto types = element.firstElement(u"Types")) {
        for (const QString& item : listItems(types->text())) {
            for (const QString& type : item.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                const qsizetype colon = type.indexOf(u':');
                const QString local = colon < 0 ? type : type.mid(colon + 1);
                const QByteArray prefix = colon < 0 ? QByteArray() : type.left(colon).toUtf8();
                // The QName's prefix is resolved where it is written: a printer's "wsdp:Device" is no camera.
                const xmlNs* ns = xmlSearchNs(types->node()->doc, types->node(),
                                              prefix.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.constData()));
                const QByteArray uri = ns && ns->href ? QByteArray(reinterpret_cast<const char*>(ns->href)) : QByteArray();
                if (local == QStringLiteral("NetworkVideoTransmitter") && uri == kNetworkVideoTransmitterNamespace)
                    return true;
                if (local == QStringLiteral("Device") && uri == kDeviceNamespace)
                    return true;
            }
        }
    }
    for (const QString& scope : listItems(element.stringValue(u"Scopes").value_or(QString())))
        if (scope.trimmed().startsWith(kONVIFScopePrefix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool OnvifDiscoveryReader::isLocalNetworkAddress(const QHostAddress& input)
{
    bool isV4 = false;
    const quint32 mapped = input.toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(mapped) : input;
    if (address.isNull())
        return false;
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return (v4 >> 24) == 10 || (v4 >> 20) == (172u << 4 | 1u) || (v4 >> 16) == (192u << 8 | 168u);
    }
    return false;
}

bool OnvifDiscoveryReader::hostIsSender(const QUrl& url, const QHostAddress& sender)
{
    const QHostAddress host(hostOf(url));
    if (host.isNull())
        return false;
    return host.isEqual(sender, QHostAddress::TolerantConversion);
}

} // namespace orlentis
