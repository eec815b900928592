#pragma once

#include "CameraNetwork/LocalNetworkEnumerator.h"
#include "CameraNetwork/LocalPortScan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace orlentis::test {

// Hands the scanner fixed networks; tests never read the machine's own.
class FakeNetworkEnumerator final : public LocalNetworkEnumerator {
public:
    explicit FakeNetworkEnumerator(QList<LocalIPv4Network> networks, std::optional<QByteArray> routes = std::nullopt)
        : m_networks(std::move(networks)), m_routes(std::move(routes))
    {
    }
    QList<LocalIPv4Network> networks(int) const override { return m_networks; }
    std::optional<QByteArray> routeTable() const override { return m_routes; }

private:
    QList<LocalIPv4Network> m_networks;
    std::optional<QByteArray> m_routes;
};

// A loopback network whose only other host is `host` (the scanner skips its own address).
inline LocalIPv4Network loopbackNetwork(const QString& interfaceName = QStringLiteral("eth0"))
{
    // 127.0.0.0/30: hosts .1 and .2, and .2 is "ours", so only 127.0.0.1 is probed.
    return {interfaceName, QStringLiteral("127.0.0.2"), QStringLiteral("255.255.255.252"), QStringLiteral("127.0.0.0"), 30, 2};
}

// A TCP socket on host:port (port 0 picks one). Kinds: listening, silent (a full accept queue, so
// new connects hang until their timeout) or closed (the port was bound once and released, so a
// connect is refused at once).
class ScanPeer {
public:
    enum class Kind { open, silent, closed };

    explicit ScanPeer(Kind kind, const char* host = "127.0.0.1")
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, host, &address.sin_addr);
        const int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        if (kind == Kind::closed) {
            close(std::exchange(m_fd, -1));
            return;
        }
        listen(m_fd, kind == Kind::silent ? 0 : 64);
        if (kind == Kind::silent) {
            // One connection fills a backlog of 0; later SYNs are dropped.
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
    }
    ~ScanPeer()
    {
        for (const int fd : m_fillers)
            close(fd);
        if (m_fd >= 0)
            close(m_fd);
    }
    ScanPeer(const ScanPeer&) = delete;
    ScanPeer& operator=(const ScanPeer&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace orlentis::test
