#include "CameraProtect/UniFiProtectStreamDocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace orlentis::UniFiProtectStreamDocument {

std::expected<QList<UniFiProtectCameraChannelConfig>, OrlentisError> streamChannels(QByteArrayView body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &parseError);
    if (!document.isObject())
        return std::unexpected(OrlentisError::failed(QStringLiteral("Protect sent camera details Orlentis could not read.")));
    const QJsonObject object = document.object();
    static const char* const qualities[] = {"high", "medium", "low", "package"};
    QList<UniFiProtectCameraChannelConfig> channels;
    for (int index = 0; index < 4; ++index) {
        const QString quality = QString::fromLatin1(qualities[index]);
        const QJsonValue value = object.value(quality);
        if (!value.isString())
            continue;
        const auto url = validatedStreamURL(value.toString());
        if (!url)
            return std::unexpected(url.error());
        UniFiProtectCameraChannelConfig channel;
        channel.id = index;
        channel.name = quality.left(1).toUpper() + quality.mid(1);
        channel.isRtspEnabled = true;
        channel.streamURL = url->toString(QUrl::FullyEncoded);
        channels.append(channel);
    }
    return channels;
}

std::expected<QUrl, OrlentisError> validatedStreamURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("rtsp") && scheme != QStringLiteral("rtsps")) || url.host().isEmpty()
        || !url.userName().isEmpty() || !url.password().isEmpty()
        || (url.port() != -1 && (url.port() < 1 || url.port() > 65535)))
        return std::unexpected(OrlentisError::networkInvalidResponse());
    // QUrl keeps a port it cannot represent as -1; refuse a written port it dropped.
    if (url.port() == -1 && url.authority().contains(u':'))
        return std::unexpected(OrlentisError::networkInvalidResponse());
    return url;
}

std::expected<QUrl, OrlentisError> playbackURL(const QString& text, bool useSRTP)
{
    auto validated = validatedStreamURL(text);
    if (!validated)
        return validated;
    QUrl url = *validated;
    const QString scheme = url.scheme().toLower();
    if (useSRTP && scheme != QStringLiteral("rtsps"))
        return std::unexpected(
            OrlentisError::invalidConfiguration(QStringLiteral("SRTP requires a secure RTSPS endpoint from Protect.")));
    url.setScheme(scheme);
    QStringList items;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(item.section(u'=', 0, 0).toUtf8());
        if (name.compare(QStringLiteral("enableSrtp"), Qt::CaseInsensitive) != 0)
            items.append(item);
    }
    if (useSRTP)
        items.append(QStringLiteral("enableSrtp"));
    url.setQuery(items.isEmpty() ? QString() : items.join(u'&'), QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(OrlentisError::networkInvalidResponse());
    return url;
}

std::expected<QString, OrlentisError> pathSegment(const QString& id)
{
    const bool unsafe = id.isEmpty() || id.contains(u'/') || id.contains(u'?') || id.contains(u'#')
                        || id.contains(QStringLiteral("..")) || id.contains(u'\\')
                        || std::any_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (unsafe)
        return std::unexpected(OrlentisError::invalidConfiguration(
            QStringLiteral("Protect reported a camera identifier Orlentis cannot use.")));
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace orlentis::UniFiProtectStreamDocument
