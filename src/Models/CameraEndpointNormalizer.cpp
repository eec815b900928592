#include "Models/CameraEndpointNormalizer.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QUrl>

namespace orlentis::CameraEndpointNormalizer {

namespace {

// Splits a typed address, putting `defaultScheme` in front when no "://" is written. Refuses an
// address without a host, and a host that decodes to a character that would move the
// authority elsewhere (so a stored or received text cannot send credentials to another host).
std::optional<nimbra::UrlComponents> splitAddress(const QString& endpoint, QStringView defaultScheme)
{
    QString text = nimbra::trimmedText(endpoint);
    if (!text.contains(QStringLiteral("://")))
        text.prepend(defaultScheme.toString() + QStringLiteral("://"));
    auto components = nimbra::UrlComponents::parse(text);
    if (!components)
        return std::nullopt;
    const std::optional<QString> host = components->host();
    if (!host || host->isEmpty())
        return std::nullopt;
    for (const QChar c : *host) {
        if (c.isSpace() || QStringView(u"/?#@\\").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    }
    return components;
}

// The components must still compose a URL that a URL parser reads back with a host; the text itself
// is never rewritten.
bool composesValidURL(const nimbra::UrlComponents& components)
{
    const QUrl url(components.toString(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

std::expected<nimbra::UrlComponents, OrlentisError> rtspURL(const QString& endpoint, const QString& username, const QString& password)
{
    const auto invalid = std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral("Invalid RTSP URL")));
    auto components = splitAddress(endpoint, u"rtsp");
    if (!components)
        return invalid;
    // Credentials written in the address win; the separate ones only fill what is missing.
    if (!components->percentEncodedUser && !username.isEmpty())
        components->setUser(username);
    if (!components->percentEncodedPassword && !password.isEmpty()) {
        if (!components->percentEncodedUser)
            components->setUser(QString());
        components->setPassword(password);
    }
    if (!composesValidURL(*components))
        return invalid;
    return *components;
}

std::expected<nimbra::UrlComponents, OrlentisError> onvifURL(const QString& endpoint)
{
    const auto invalid = std::unexpected(OrlentisError::invalidConfiguration(QStringLiteral("Invalid ONVIF URL")));
    auto components = splitAddress(endpoint, u"http");
    if (!components)
        return invalid;
    if (components->percentEncodedPath.isEmpty() || components->percentEncodedPath == u"/")
        components->setPath(QStringLiteral("/onvif/device_service"));
    if (!composesValidURL(*components))
        return invalid;
    return *components;
}

std::optional<QString> onvifMatchKey(const QString& endpoint)
{
    const auto url = onvifURL(endpoint);
    if (!url)
        return std::nullopt;
    const auto components = nimbra::UrlComponents::parse(url->toString());
    if (!components)
        return std::nullopt;
    const std::optional<QString> host = components->host();
    if (!host || host->isEmpty())
        return std::nullopt;
    const QString scheme = components->scheme.value_or(QString()).toLower();
    const int defaultPort = scheme == u"https" ? 443 : 80;
    QString key = nimbra::lowercasedText(*host);
    if (components->port && *components->port != defaultPort)
        key += u':' + QString::number(*components->port);
    return key + components->path();
}

} // namespace orlentis::CameraEndpointNormalizer
