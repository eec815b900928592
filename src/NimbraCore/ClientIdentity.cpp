#include "NimbraCore/ClientIdentity.h"

namespace nimbra {

ClientIdentity ClientIdentity::current(const BundleInfo& bundle, const QString& channelInfoKey)
{
    return ClientIdentity{
        .bundleID = bundle.identifier.value_or(QString()),
        .version = bundle.stringValue(QString::fromUtf16(BundleInfo::kShortVersionKey)).value_or(QString()),
        .build = bundle.stringValue(QString::fromUtf16(BundleInfo::kVersionKey)).value_or(QString()),
        .channel = DistributionChannel{bundle.stringValue(channelInfoKey).value_or(QString())},
        .platform = ClientPlatform::linux,
    };
}

QList<std::pair<QByteArray, QByteArray>> ClientIdentity::requestHeaders() const
{
    QList<std::pair<QByteArray, QByteArray>> headers{
        {QByteArrayLiteral("X-Nimbra-Bundle-ID"), bundleID.toUtf8()},
        {QByteArrayLiteral("X-Nimbra-App-Version"), version.toUtf8()},
        {QByteArrayLiteral("X-Nimbra-Build"), build.toUtf8()},
    };
    if (!channel.rawValue.isEmpty())
        headers.append({QByteArrayLiteral("X-Nimbra-Channel"), channel.rawValue.toUtf8()});
    headers.append({QByteArrayLiteral("X-Nimbra-Platform"), rawValue(platform).toUtf8()});
    return headers;
}

} // namespace nimbra
