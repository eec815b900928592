#include "CameraProtect/UniFiProtectCertificatePins.h"

#include "CameraSupport/CertificateChanges.h"
#include "NimbraCore/ProcessWide.h"

#include <QCryptographicHash>

namespace orlentis {

namespace {

OfflineDefaultsKey<std::optional<QString>> storageKey(const QString& name)
{
    return OfflineDefaultsKey<std::optional<QString>>(QStringLiteral("protect.certificate.v1.") + name, std::nullopt);
}

} // namespace

UniFiProtectCertificatePins::UniFiProtectCertificatePins(std::shared_ptr<OfflineDefaultsStore> store)
    : m_store(std::move(store))
{
}

std::shared_ptr<UniFiProtectCertificatePins> UniFiProtectCertificatePins::shared()
{
    static nimbra::ProcessWide<UniFiProtectCertificatePins> pins(
        [] { return std::make_shared<UniFiProtectCertificatePins>(OfflineDefaultsStore::shared()); },
        nimbra::ProcessWide<UniFiProtectCertificatePins>::Forgotten::releaseOld);
    return pins.get();
}

QString UniFiProtectCertificatePins::keyName(const QString& host, std::int64_t port)
{
    return host.toLower() + u':' + QString::number(port);
}

QString UniFiProtectCertificatePins::fingerprint(const QByteArray& der)
{
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

std::optional<QByteArray> UniFiProtectCertificatePins::loadLocked(const QString& name)
{
    if (const auto pinned = m_pins.constFind(name); pinned != m_pins.constEnd())
        return *pinned;
    if (!m_store)
        return std::nullopt;
    const auto stored = m_store->valueSynchronously(storageKey(name));
    if (!stored)
        return std::nullopt;
    const QByteArray der = QByteArray::fromBase64(stored->toLatin1());
    if (der.isEmpty())
        return std::nullopt;
    m_pins.insert(name, der);
    return der;
}

UniFiProtectCertificatePins::Verdict UniFiProtectCertificatePins::evaluate(const QString& host, std::int64_t port,
                                                                          const QSslCertificate& leaf)
{
    const QString name = keyName(host, port);
    const QByteArray der = leaf.toDer();
    std::lock_guard lock(m_mutex);
    if (const auto pinned = loadLocked(name)) {
        if (*pinned == der)
            return Verdict::trusted;
        // Kept for the person who decides whether to trust it.
        CertificateChanges::shared().record({CertificateChange::Store::protect, host, int(port), CertificateChange::sha256(*pinned), der});
        return Verdict::changed;
    }
    m_pins.insert(name, der);
    if (m_store)
        (void)m_store->setSynchronously(std::optional<QString>(QString::fromLatin1(der.toBase64())), storageKey(name));
    return Verdict::pinnedNow;
}

std::optional<QByteArray> UniFiProtectCertificatePins::certificate(const QString& host, std::int64_t port)
{
    std::lock_guard lock(m_mutex);
    return loadLocked(keyName(host, port));
}

void UniFiProtectCertificatePins::forget(const QString& host, std::int64_t port)
{
    const QString name = keyName(host, port);
    std::lock_guard lock(m_mutex);
    m_pins.remove(name);
    if (m_store)
        (void)m_store->setSynchronously(std::optional<QString>(), storageKey(name));
}

std::expected<void, StoreError> UniFiProtectCertificatePins::pin(const QString& host, std::int64_t port,
                                                                 const QSslCertificate& leaf)
{
    const QString name = keyName(host, port);
    const QByteArray der = leaf.toDer();
    std::lock_guard lock(m_mutex);
    if (m_store) {
        if (auto saved = m_store->setSynchronously(std::optional<QString>(QString::fromLatin1(der.toBase64())),
                                                   storageKey(name));
            !saved)
            return std::unexpected(saved.error());
    }
    m_pins.insert(name, der);
    return {};
}

} // namespace orlentis
