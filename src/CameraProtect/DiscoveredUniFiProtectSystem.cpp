#include "CameraProtect/DiscoveredUniFiProtectSystem.h"

#include "CameraSupport/TypedName.h"
#include "Models/LocalizedStandardComparison.h"

#include <QUuid>

namespace orlentis {

DiscoveredUniFiProtectSystem DiscoveredUniFiProtectSystem::make(QString id, QString name, QString host, std::int64_t port,
                                                                 std::optional<UniFiProtectSystemIdentity> identity)
{
    if (identity && identity->isEmpty())
        identity.reset();
    // The console's owner chose its name: it becomes one a person could type, as it fills the
    // system editor's Name.
    return DiscoveredUniFiProtectSystem{std::move(id), TypedName::fromNetwork(name), std::move(host), port,
                                        std::move(identity)};
}

QString DiscoveredUniFiProtectSystem::discoveryKey() const
{
    if (identity) {
        for (const auto* value : {&identity->hardwareID, &identity->macAddress, &identity->hostID}) {
            if (*value)
                return (*value)->toLower();
        }
    }
    return host.toLower() + u':' + QString::number(port);
}

const DiscoveredUniFiProtectSystem& DiscoveredUniFiProtectSystem::preferred(const DiscoveredUniFiProtectSystem& held) const
{
    const bool better = (!held.identity && identity) || (port == 443 && held.port != 443) || (held.port == 80 && port != 80)
                        || (held.name == QLatin1String(kDefaultName) && name != QLatin1String(kDefaultName));
    return better ? *this : held;
}

QString DiscoveredUniFiProtectSystem::displayEndpoint() const
{
    return port == 443 ? host : host + u':' + QString::number(port);
}

UniFiProtectSystemRecord DiscoveredUniFiProtectSystem::systemRecord(const std::optional<UniFiProtectSystemRecord>& existing,
                                                                    nimbra::Date now) const
{
    const UniFiProtectSystemIdentity base = existing && existing->identity ? *existing->identity : UniFiProtectSystemIdentity{};
    const UniFiProtectSystemIdentity identityValue = base.merged(identity);
    if (existing) {
        return UniFiProtectSystemRecord::make(existing->id, existing->name, host, port, existing->username, existing->password,
                                              existing->apiKey, identityValue, existing->createdAt, now);
    }
    return UniFiProtectSystemRecord::make(QUuid::createUuid(), name, host, port, QString(), QString(), std::nullopt, identityValue,
                                          now, now);
}

std::optional<UniFiProtectSystemRecord> DiscoveredUniFiProtectSystem::refreshedSystemRecord(
    const UniFiProtectSystemRecord& existing, const std::optional<QByteArray>& pinnedCertificate,
    const std::optional<QByteArray>& presentedCertificate, bool userPicked, nimbra::Date now) const
{
    UniFiProtectSystemRecord record = systemRecord(existing, now);
    const bool sameAddress = record.host.compare(existing.host, Qt::CaseInsensitive) == 0 && record.port == existing.port;
    const bool provenByCertificate = pinnedCertificate && presentedCertificate && *pinnedCertificate == *presentedCertificate;
    if (!sameAddress && !provenByCertificate && !userPicked)
        return std::nullopt;
    return record;
}

bool discoveryPrecedes(const DiscoveredUniFiProtectSystem& a, const DiscoveredUniFiProtectSystem& b)
{
    if (const int byName = localizedStandardCompare(a.name, b.name); byName != 0)
        return byName < 0;
    if (a.name != b.name)
        return a.name < b.name;
    const QString left = a.displayEndpoint();
    const QString right = b.displayEndpoint();
    if (const int byEndpoint = localizedStandardCompare(left, right); byEndpoint != 0)
        return byEndpoint < 0;
    return left < right;
}

} // namespace orlentis
