#pragma once

#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/ClientPlatform.h"
#include "NimbraCore/DistributionChannel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace nimbra {

// Who is calling the service: sent with every request as the X-Nimbra-* headers.
struct ClientIdentity {
    QString bundleID{};
    QString version{};
    QString build{};
    DistributionChannel channel{};
    ClientPlatform platform = ClientPlatform::linux;

    static constexpr const char16_t* defaultChannelInfoKey = u"NimbraDistributionChannel";

    // Reads the identity from a bundle; never fails. Missing or non-text values give empty texts
    // (an unspecified channel); nothing is trimmed or changed.
    static ClientIdentity current(const BundleInfo& bundle = BundleInfo::mainBundle(),
                                  const QString& channelInfoKey = QString::fromUtf16(defaultChannelInfoKey));

    // The identity headers in the order they are sent; the channel header is left out when the
    // channel is empty. Values go out unchanged.
    QList<std::pair<QByteArray, QByteArray>> requestHeaders() const;

    bool operator==(const ClientIdentity&) const = default;
};

} // namespace nimbra
