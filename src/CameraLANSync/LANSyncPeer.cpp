#include "CameraLANSync/LANSyncPeer.h"

#include "CameraLANSync/LANSyncDevice.h"

#include <algorithm>
#include <charconv>

namespace orlentis {

QString LANSyncPeer::kind() const
{
    return LANSyncDevice::kind(model, platform);
}

QString LANSyncPeer::symbol() const
{
    return LANSyncDevice::symbol(model, platform);
}

std::int64_t LANSyncPeer::readProtocolVersion(const QByteArray& text)
{
    const bool negative = text.startsWith('-');
    const QByteArray digits = negative || text.startsWith('+') ? text.mid(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // from_chars takes the minus sign but no plus sign.
    const QByteArray number = negative ? QByteArray("-") + digits : digits;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.constData(), number.constData() + number.size(), value);
    if (ec != std::errc() || end != number.constData() + number.size())
        return 0;
    return value;
}

std::optional<LANSyncPeer> LANSyncPeer::fromAdvertisement(const QString& instanceName, const QMap<QByteArray, QByteArray>& txt,
                                                          const LANSyncEndpoint& endpoint)
{
    const auto value = [&](const char* key) -> std::optional<QByteArray> {
        for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
            if (it.key().compare(key, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return std::nullopt;
    };
    const auto id = value("id");
    if (!id)
        return std::nullopt;
    LANSyncPeer peer;
    peer.id = QString::fromUtf8(*id);
    peer.name = instanceName;
    peer.model = QString::fromUtf8(value("m").value_or(QByteArray()));
    peer.platform = QString::fromUtf8(value("p").value_or(QByteArray()));
    peer.protocolVersion = readProtocolVersion(value("v").value_or(QByteArray()));
    if (const auto token = value("c"))
        peer.configuration = QString::fromUtf8(*token);
    peer.endpoint = endpoint;
    return peer;
}

QString lanSyncLogText(const QString& text)
{
    QString result;
    for (const QChar c : text.left(300)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace orlentis
