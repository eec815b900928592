#include "CameraONVIF/OnvifDiscoveryService.h"

#include "CameraONVIF/OnvifXML.h"
#include "CameraONVIF/SafeXmlDocument.h"
#include "CameraSupport/AppLog.h"

#include <QNetworkInterface>
#include <QPointer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orlentis {

namespace {

constexpr int kPathPollMs = 5'000;
constexpr int kPruneIntervalMs = 1'000;
constexpr int kProbesBeforeFirewallHint = 3;
// Datagrams read per wake-up: the notifier fires again while more wait, so a flood shares the
// thread with timers and stop instead of holding it until the socket is empty.
constexpr int kDatagramsPerPass = 32;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

OnvifSystemPathSource::OnvifSystemPathSource(QObject* parent)
    : OnvifDiscoveryPathSource(parent)
{
    // The timer follows the source onto the discovery thread, where the source is also deleted.
    m_timer.setParent(this);
    poll();
    connect(&m_timer, &QTimer::timeout, this, &OnvifSystemPathSource::poll);
    m_timer.start(kPathPollMs);
}

void OnvifSystemPathSource::poll()
{
    QStringList names;
    bool satisfied = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || interface.addressEntries().isEmpty())
            continue;
        names.append(interface.name());
        satisfied = true;
    }
    const QString signature = (satisfied ? QStringLiteral("satisfied:") : QStringLiteral("unsatisfied:")) + names.join(u'|');
    if (signature == m_signature)
        return;
    m_satisfied = satisfied;
    m_signature = signature;
    Q_EMIT changed();
}

OnvifDiscoveryService::OnvifDiscoveryService(OnvifDiscoveryPathSource* pathSource, OnvifDiscoveryTable::Clock clock,
                                             QObject* parent)
    : QObject(parent)
    , m_pathSource(pathSource)
    , m_table(std::move(clock))
{
    // Members and the path source too must follow the service onto its thread: they are deleted
    // there, and a timer can only be stopped on its own thread.
    m_pathSource->setParent(this);
    m_table.setParent(this);
    m_probeTimer.setParent(this);
    m_pruneTimer.setParent(this);
    m_table.setPublisher([this](const QList<DiscoveredOnvifCamera>& cameras) { Q_EMIT snapshot(cameras); });
    connect(m_pathSource.get(), &OnvifDiscoveryPathSource::changed, this, &OnvifDiscoveryService::handlePathUpdate);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] { launchProbe(1); });
    connect(&m_pruneTimer, &QTimer::timeout, this, &OnvifDiscoveryService::pruneExpiredEntries);
}

OnvifDiscoveryService::~OnvifDiscoveryService()
{
    cancelListener();
}

std::expected<int, OnvifDiscoveryService::SocketError>
OnvifDiscoveryService::makeDiscoverySocket(bool announcements, quint16 port, const QString& multicastAddress)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return std::unexpected(SocketError{QStringLiteral("Failed to create ONVIF discovery socket: ") + errorText(errno)});
    auto fail = [fd](QString text) {
        ::close(fd);
        return std::unexpected(SocketError{std::move(text)});
    };
    const int one = 1;
    const auto option = [&](int name, const char* label) -> std::optional<QString> {
        if (::setsockopt(fd, SOL_SOCKET, name, &one, sizeof one) != 0)
            return QStringLiteral("Failed to configure ONVIF discovery socket option ") + QString::fromLatin1(label)
                   + QStringLiteral(": ") + errorText(errno);
        return std::nullopt;
    };
    if (announcements) {
        if (auto failed = option(SO_REUSEADDR, "SO_REUSEADDR"))
            return fail(*failed);
        if (auto failed = option(SO_REUSEPORT, "SO_REUSEPORT"))
            return fail(*failed);
    } else if (auto failed = option(SO_BROADCAST, "SO_BROADCAST")) {
        return fail(*failed);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail(QStringLiteral("Failed to make ONVIF discovery socket non-blocking: ") + errorText(errno));
    const quint16 bindPort = announcements ? port : 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(bindPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(QStringLiteral("Failed to bind ONVIF discovery socket to UDP ")
                    + (bindPort == 0 ? QStringLiteral("ephemeral port") : QString::number(bindPort))
                    + QStringLiteral(": ") + errorText(errno));
    if (announcements) {
        ip_mreq membership{};
        if (::inet_pton(AF_INET, multicastAddress.toLatin1().constData(), &membership.imr_multiaddr) != 1)
            return fail(QStringLiteral("Invalid ONVIF discovery multicast address ") + multicastAddress);
        membership.imr_interface.s_addr = htonl(INADDR_ANY);
        if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
            return fail(QStringLiteral("Failed to join ONVIF discovery multicast group: ") + errorText(errno));
    }
    return fd;
}

void OnvifDiscoveryService::start()
{
    m_suspended = false;
    m_started = true;
    m_lastPathSignature = m_pathSource->signature();
    if (m_pathSource->isSatisfied())
        startListener(QStringLiteral("start"));
    startProbeTimer();
    m_pruneTimer.start(kPruneIntervalMs);
    m_table.publishSnapshot();
    Q_EMIT running(m_running);
}

void OnvifDiscoveryService::stop()
{
    m_logger.info(QStringLiteral("Stopping ONVIF discovery cachedDevices=") + QString::number(m_table.entries().size()));
    m_started = false;
    m_probeTimer.stop();
    m_pruneTimer.stop();
    cancelListener();
    setRunning(false);
}

void OnvifDiscoveryService::probe()
{
    m_logger.info(QStringLiteral("Manual ONVIF discovery probe requested"));
    if (m_probeFd < 0)
        startListener(QStringLiteral("manual probe"));
    else
        launchProbe(1);
}

void OnvifDiscoveryService::pause(const QString& reason)
{
    if (m_suspended)
        return;
    m_logger.info(QStringLiteral("Pausing ONVIF discovery reason=") + reason + QStringLiteral(" cachedDevices=")
                  + QString::number(m_table.entries().size()));
    m_suspended = true;
    m_probeTimer.stop();
    cancelListener();
    setRunning(false);
}

void OnvifDiscoveryService::resume(const QString& reason)
{
    m_logger.info(QStringLiteral("Resuming ONVIF discovery reason=") + reason);
    m_suspended = false;
    if (m_pathSource->isSatisfied())
        startListener(reason);
    startProbeTimer();
}

void OnvifDiscoveryService::pruneExpiredEntries()
{
    const qint64 now = m_table.now();
    for (const auto& entry : m_table.entries())
        if (now - entry.lastSeen > OnvifDiscoveryTable::kExpirationMs)
            m_logger.info(QStringLiteral("Removed stale ONVIF discovery name=") + entry.camera.name
                          + QStringLiteral(" serviceURL=") + AppLog::redactedURL(entry.camera.serviceURL)
                          + QStringLiteral(" lastSeenSecondsAgo=") + QString::number((now - entry.lastSeen) / 1000));
    m_table.pruneExpiredEntries(now);
}

void OnvifDiscoveryService::handlePathUpdate()
{
    const QString signature = m_pathSource->signature();
    if (signature == m_lastPathSignature || !m_started || m_suspended)
        return;
    m_lastPathSignature = signature;
    m_logger.info(QStringLiteral("ONVIF discovery network path status=") + signature);
    if (m_pathSource->isSatisfied()) {
        cancelListener();
        startListener(QStringLiteral("network path changed"));
        startProbeTimer();
    } else {
        cancelListener();
        setRunning(false);
    }
}

void OnvifDiscoveryService::startListener(const QString& reason)
{
    if (m_probeFd >= 0 || m_suspended)
        return;
    m_logger.info(QStringLiteral("Opening ONVIF WS-Discovery UDP sockets reason=") + reason + QStringLiteral(" endpoint=")
                  + m_multicastAddress + u':' + QString::number(kDiscoveryPort));
    const auto probeSocket = makeDiscoverySocket(false, 0, m_multicastAddress);
    if (!probeSocket) {
        m_logger.error(QStringLiteral("ONVIF discovery failed to start: ") + probeSocket.error().description);
        Q_EMIT error(probeSocket.error().description);
        setRunning(false);
        return;
    }
    ++m_socketGeneration;
    m_probeFd = *probeSocket;
    // Level-triggered: an empty datagram ends a pass, and whatever is still queued fires again.
    m_probeNotifier = std::make_unique<QSocketNotifier>(m_probeFd, QSocketNotifier::Read);
    connect(m_probeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        m_repliesSeen = true;
        receiveAvailableDatagrams(m_probeFd);
    });
    const auto announcementSocket = makeDiscoverySocket(true, m_announcementPort, m_multicastAddress);
    if (!announcementSocket) {
        m_logger.warning(QStringLiteral("ONVIF announcement listener unavailable: ") + announcementSocket.error().description);
    } else {
        m_announcementFd = *announcementSocket;
        m_announcementNotifier = std::make_unique<QSocketNotifier>(m_announcementFd, QSocketNotifier::Read);
        connect(m_announcementNotifier.get(), &QSocketNotifier::activated, this,
                [this] { receiveAvailableDatagrams(m_announcementFd); });
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    const quint16 probePort =
        ::getsockname(m_probeFd, reinterpret_cast<sockaddr*>(&local), &length) == 0 ? ntohs(local.sin_port) : 0;
    m_logger.info(QStringLiteral("ONVIF WS-Discovery UDP sockets ready probePort=") + QString::number(probePort)
                  + QStringLiteral(" announcements=") + (m_announcementFd >= 0 ? QStringLiteral("true") : QStringLiteral("false")));
    setRunning(true);
    launchProbe(kInitialProbeRepeats);
}

void OnvifDiscoveryService::cancelListener()
{
    if (m_probeFd >= 0 || m_announcementFd >= 0)
        m_logger.info(QStringLiteral("Stopping ONVIF discovery UDP sockets"));
    m_probeNotifier.reset();
    m_announcementNotifier.reset();
    for (int* fd : {&m_probeFd, &m_announcementFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void OnvifDiscoveryService::startProbeTimer()
{
    if (m_suspended || m_probeTimer.isActive())
        return;
    m_probeTimer.start(kProbeIntervalMs);
    m_logger.info(QStringLiteral("Started ONVIF discovery periodic probe intervalSeconds=")
                  + QString::number(kProbeIntervalMs / 1000) + QStringLiteral(" expirationSeconds=")
                  + QString::number(OnvifDiscoveryTable::kExpirationMs / 1000));
}

void OnvifDiscoveryService::launchProbe(int repeatCount)
{
    if (m_suspended)
        return;
    if (m_probeFd < 0) {
        if (m_pathSource->isSatisfied())
            startListener(QStringLiteral("probe requested"));
        return;
    }
    const auto probe2005 = OnvifXML::probeRequest2005();
    const auto probe2009 = OnvifXML::probeRequest2009();
    if (!probe2005 || !probe2009) {
        m_logger.error(QStringLiteral("ONVIF probe build failed: ")
                       + AppLog::describe(!probe2005 ? probe2005.error() : probe2009.error()));
        return;
    }
    if (++m_probesSent >= kProbesBeforeFirewallHint && !m_repliesSeen && !m_firewallHintLogged) {
        m_firewallHintLogged = true;
        m_logger.info(QStringLiteral("No ONVIF probe replies received so far; a stateful firewall may be dropping unicast "
                                     "WS-Discovery replies, so only announcing cameras can be found"));
    }
    const quint64 generation = m_socketGeneration;
    QPointer<OnvifDiscoveryService> self(this);
    for (int k = 0; k < std::max(repeatCount, 1); ++k) {
        QTimer::singleShot(k * 1000, this, [self, generation, bytes = *probe2005] {
            if (self && self->m_socketGeneration == generation)
                self->sendProbe(bytes, QStringLiteral("2005"));
        });
        QTimer::singleShot((k + 1) * 1000, this, [self, generation, bytes = *probe2009] {
            if (self && self->m_socketGeneration == generation)
                self->sendProbe(bytes, QStringLiteral("2009"));
        });
    }
}

void OnvifDiscoveryService::sendProbe(const QByteArray& bytes, const QString& version)
{
    if (m_probeFd < 0 || m_suspended) {
        m_logger.debug(QStringLiteral("ONVIF ") + version + QStringLiteral(" probe skipped because discovery socket is closed"));
        return;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kDiscoveryPort);
    if (::inet_pton(AF_INET, m_multicastAddress.toLatin1().constData(), &destination.sin_addr) != 1) {
        m_logger.error(QStringLiteral("ONVIF ") + version + QStringLiteral(" probe send failed: invalid multicast address ")
                       + m_multicastAddress);
        return;
    }
    if (::sendto(m_probeFd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&destination),
                 sizeof destination)
        < 0)
        m_logger.warning(QStringLiteral("ONVIF ") + version + QStringLiteral(" probe send failed: ") + errorText(errno));
}

void OnvifDiscoveryService::receiveAvailableDatagrams(int fd)
{
    QByteArray buffer(SafeXmlDocument::kDatagramLimit, Qt::Uninitialized);
    for (int pass = 0; pass < kDatagramsPerPass; ++pass) {
        sockaddr_storage sender{};
        socklen_t length = sizeof sender;
        const ssize_t count = ::recvfrom(fd, buffer.data(), size_t(buffer.size()), 0,
                                         reinterpret_cast<sockaddr*>(&sender), &length);
        if (count == 0)
            return;
        if (count < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_logger.warning(QStringLiteral("ONVIF discovery receive failed: ") + errorText(errno));
            return;
        }
        QHostAddress senderAddress(reinterpret_cast<const sockaddr*>(&sender));
        m_table.receive(QByteArrayView(buffer.constData(), count), senderAddress);
        if (fd != m_probeFd && fd != m_announcementFd)
            return;  // closed while handling
    }
}

void OnvifDiscoveryService::setRunning(bool isRunning)
{
    m_running = isRunning;
    Q_EMIT running(isRunning);
}

} // namespace orlentis
