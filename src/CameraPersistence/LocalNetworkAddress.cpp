#include "CameraPersistence/LocalNetworkAddress.h"

#include <QString>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace orlentis::LocalNetworkAddress {

namespace {

bool isLocalIPv4(const std::uint8_t* a)
{
    return a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168)
        || (a[0] == 169 && a[1] == 254);
}

} // namespace

bool isLocalNetworkHost(QStringView host)
{
    QString text = host.trimmed().toString();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        return false;

    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), v4.data()) == 1)
        return isLocalIPv4(v4.data());

    // A zone ("fe80::1%eth0") only qualifies a link-local address.
    const qsizetype zone = text.indexOf(QLatin1Char('%'));
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.left(zone).toLatin1().constData(), v6.data()) == 1) {
        const bool linkLocal = v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80;
        if (zone >= 0)
            return linkLocal;
        const bool uniqueLocal = (v6[0] & 0xFE) == 0xFC;
        const std::array<std::uint8_t, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::equal(mappedPrefix.begin(), mappedPrefix.end(), v6.begin()))
            return isLocalIPv4(v6.data() + 12);
        return linkLocal || uniqueLocal;
    }
    if (zone >= 0 || text.contains(QLatin1Char(':')))
        return false;

    // A multicast-DNS name: at least one label before ".local", an absolute name's dot allowed.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    static const QString suffix = QStringLiteral(".local");
    return text.size() > suffix.size() && text.endsWith(suffix, Qt::CaseInsensitive)
        && text.at(text.size() - suffix.size() - 1) != QLatin1Char('.');
}

} // namespace orlentis::LocalNetworkAddress
