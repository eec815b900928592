#include "CameraProtect/UniFiProtectConsoleAddressUpdater.h"

#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>

namespace orlentis {

UniFiProtectConsoleAddressUpdater::UniFiProtectConsoleAddressUpdater(std::shared_ptr<UniFiProtectCertificatePins> pins,
                                                                     FetchCertificate fetch, QObject* parent)
    : QObject(parent), m_pins(std::move(pins)), m_fetch(std::move(fetch))
{
    if (!m_fetch) {
        m_fetch = [](QString host, std::int64_t port) { return presentedCertificate(std::move(host), port, std::chrono::seconds(5)); };
    }
}

UniFiProtectConsoleAddressUpdater::~UniFiProtectConsoleAddressUpdater()
{
    *m_alive = false;
}

void UniFiProtectConsoleAddressUpdater::discoveriesChanged(const QList<DiscoveredUniFiProtectSystem>& discovered,
                                                           UniFiProtectSystemCatalog& catalog)
{
    run(++m_generation, discovered, &catalog);
}

QCoro::Task<std::optional<QByteArray>> UniFiProtectConsoleAddressUpdater::presentedCertificate(QString host, std::int64_t port,
                                                                                                std::chrono::milliseconds timeout)
{
    QSslSocket socket;
    // Only the leaf is read, compared with the pin and never trusted from here.
    socket.setPeerVerifyMode(QSslSocket::QueryPeer);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &socket, [&socket] { socket.abort(); });
    deadline.start(timeout);
    socket.connectToHostEncrypted(host, quint16(port));
    const bool encrypted = (co_await qCoro(&socket, &QSslSocket::encrypted, timeout)).has_value();
    std::optional<QByteArray> leaf;
    if (encrypted && !socket.peerCertificate().isNull())
        leaf = socket.peerCertificate().toDer();
    socket.abort();
    co_return leaf;
}

QCoro::Task<void> UniFiProtectConsoleAddressUpdater::run(std::uint64_t generation, QList<DiscoveredUniFiProtectSystem> discovered,
                                                         UniFiProtectSystemCatalog* target)
{
    auto alive = m_alive;
    QPointer<UniFiProtectSystemCatalog> catalog(target);
    // After the work already waiting, so a burst of discovery changes makes one pass.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    // The timer's own awaitable: a queued wait on its signal passes the private tag as a null reference.
    co_await tick;
    if (!*alive || generation != m_generation || !catalog)
        co_return;
    int moved = 0;
    const QList<UniFiProtectSystemRecord> systems = catalog->systems();
    for (const UniFiProtectSystemRecord& system : systems) {
        if (!system.identity)
            continue;
        for (const DiscoveredUniFiProtectSystem& found : discovered) {
            if (!found.identity || !system.identity->matches(found.identity) || found.port != system.port
                || found.host.compare(system.host, Qt::CaseInsensitive) == 0)
                continue;
            const auto pinned = m_pins->certificate(system.host, system.port);
            if (!pinned)
                continue;
            const auto presented = co_await m_fetch(found.host, found.port);
            if (!*alive || generation != m_generation || !catalog)
                co_return;
            if (!found.refreshedSystemRecord(system, pinned, presented, false, nimbra::Date::now()))
                continue;
            const auto result = co_await catalog->refreshSystemAddress(system.id, found.host, found.identity, std::nullopt);
            if (!*alive || generation != m_generation || !catalog)
                co_return;
            if (result && *result && result->value().host.compare(found.host, Qt::CaseInsensitive) == 0) {
                // The same leaf, pinned under the new address too.
                (void)m_pins->evaluate(found.host, found.port, QSslCertificate(*presented, QSsl::Der));
                m_logger.info(QStringLiteral("Moved UniFi Protect console system=") + nimbra::uuidText(system.id)
                              + QStringLiteral(" to the address discovery found it at; it presented the pinned certificate"));
                ++moved;
            }
            break;
        }
    }
    Q_EMIT passFinished(moved);
}

} // namespace orlentis
