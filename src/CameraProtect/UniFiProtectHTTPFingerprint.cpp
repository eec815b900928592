#include "CameraProtect/UniFiProtectHTTPFingerprint.h"

#include <QStringDecoder>

namespace orlentis {

UniFiProtectHTTPFingerprint::UniFiProtectHTTPFingerprint(UniFiProtectProbeTarget probed)
    : target(std::move(probed)), resolvedScheme(target.scheme), resolvedHost(target.host),
      resolvedPort(target.port == 80 ? 443 : target.port)
{
}

void UniFiProtectHTTPFingerprint::update(const UniFiProtectHTTPObservation& observation, const QString& path)
{
    if (observation.url.scheme() == u"https") {
        resolvedScheme = QStringLiteral("https");
        if (const QString host = observation.url.host(QUrl::FullyDecoded); !host.isEmpty())
            resolvedHost = host;
        resolvedPort = std::uint16_t(observation.url.port(443));
    }
    QStringList lines;
    for (const auto& [name, value] : observation.headers)
        lines.append(QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString body = decoder.decode(observation.data.left(kMaximumBodyBytes));
    if (decoder.hasError())
        body.clear();
    const QString text = (lines.join(u'\n') + u'\n' + body).toLower();

    if (text.contains(u"ubiquiti") || text.contains(u"unifi")) {
        sawUniFi = true;
        score += 2;
    }
    if (text.contains(u"protect")) {
        sawProtect = true;
        score += 2;
    }
    const int status = observation.statusCode;
    if (path.startsWith(u"/proxy/protect") && (status == 401 || status == 403 || status == 404 || status == 405)
        && (text.contains(u"login") || text.contains(u"auth") || sawUniFi)) {
        sawProtectEndpoint = true;
        score += 1;
    }
    if (text.contains(u"api.err.loginrequired")) {
        sawProtectEndpoint = true;
        score += 2;
    }
}

DiscoveredUniFiProtectSystem UniFiProtectHTTPFingerprint::discoveredSystem() const
{
    const QString host = resolvedHost.trimmed().isEmpty() ? target.host : resolvedHost;
    const std::int64_t port = resolvedScheme == u"https" ? resolvedPort : (target.port == 80 ? 443 : target.port);
    return DiscoveredUniFiProtectSystem::make(host.toLower() + u':' + QString::number(port),
                                              QString::fromLatin1(DiscoveredUniFiProtectSystem::kDefaultName), host, port,
                                              std::nullopt);
}

} // namespace orlentis
