#pragma once

#include "CameraPersistence/OfflineDefaultsStore.h"

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// Trust on first use for Protect consoles (HTTPS, WSS and RTSPS) whose certificate the system's
// CAs do not vouch for. The leaf seen at the first connection is kept in a device-local key
// ("protect.certificate.v1." + host:port) as DER, so playback after a restart can pin it before
// any request; a later, different leaf is refused until the user accepts it again. Any thread.
class UniFiProtectCertificatePins {
public:
    enum class Verdict { trusted, pinnedNow, changed };

    // No store keeps pins in memory only.
    explicit UniFiProtectCertificatePins(std::shared_ptr<OfflineDefaultsStore> store);

    static std::shared_ptr<UniFiProtectCertificatePins> shared();

    Verdict evaluate(const QString& host, std::int64_t port, const QSslCertificate& leaf);
    // The pinned leaf in DER form.
    std::optional<QByteArray> certificate(const QString& host, std::int64_t port);
    // Forgets the pin, so the next connection pins the leaf it sees (the user accepted it).
    void forget(const QString& host, std::int64_t port);
    // Replaces the pin with this leaf (the person accepted it after seeing its fingerprint). Stored
    // first: a leaf whose save failed is not trusted, and the old pin stands.
    std::expected<void, StoreError> pin(const QString& host, std::int64_t port, const QSslCertificate& leaf);

    static QString fingerprint(const QByteArray& der);

private:
    static QString keyName(const QString& host, std::int64_t port);
    std::optional<QByteArray> loadLocked(const QString& name);

    std::shared_ptr<OfflineDefaultsStore> m_store;
    std::mutex m_mutex;
    QHash<QString, QByteArray> m_pins; // DER by host:port
};

} // namespace orlentis
