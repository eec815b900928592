#pragma once

#include "CameraProtect/DiscoveredUniFiProtectSystem.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "NimbraCore/NimbraLogger.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class UniFiProtectSystemCatalog;

// Moves stored consoles to the addresses under which discovery finds them, by identity. Anyone on
// the LAN can advertise any identity, so a console moves only when the new address presents the
// leaf pinned for it (a console without a pin waits for the person's pick). Each call supersedes
// the pass before it. Main thread only.
class UniFiProtectConsoleAddressUpdater : public QObject {
    Q_OBJECT

public:
    using FetchCertificate = std::function<QCoro::Task<std::optional<QByteArray>>(QString host, std::int64_t port)>;

    // Without `fetch`, the leaf comes from a TLS handshake with the address (presentedCertificate).
    explicit UniFiProtectConsoleAddressUpdater(std::shared_ptr<UniFiProtectCertificatePins> pins = UniFiProtectCertificatePins::shared(),
                                               FetchCertificate fetch = {}, QObject* parent = nullptr);
    // A pass still waiting on the event loop or a handshake ends where it resumes, touching nothing.
    ~UniFiProtectConsoleAddressUpdater() override;

    // Returns at once; the pass runs on the event loop.
    void discoveriesChanged(const QList<DiscoveredUniFiProtectSystem>& discovered, UniFiProtectSystemCatalog& catalog);

    // The leaf the address presents in its TLS handshake (DER); nothing is sent after it.
    static QCoro::Task<std::optional<QByteArray>> presentedCertificate(QString host, std::int64_t port,
                                                                       std::chrono::milliseconds timeout);

Q_SIGNALS:
    // A pass finished, with the number of consoles it moved.
    void passFinished(int movedCount);

private:
    QCoro::Task<void> run(std::uint64_t generation, QList<DiscoveredUniFiProtectSystem> discovered, UniFiProtectSystemCatalog* catalog);

    std::shared_ptr<UniFiProtectCertificatePins> m_pins;
    FetchCertificate m_fetch;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectAddresses")};
    std::uint64_t m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace orlentis
