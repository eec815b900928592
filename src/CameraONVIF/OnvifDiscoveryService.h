#pragma once

#include "CameraONVIF/OnvifDiscoveryTable.h"
#include "NimbraCore/NimbraLogger.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <expected>
#include <memory>

namespace orlentis {

// Whether the network can carry discovery. The real source follows the kernel's interfaces; a
// diagnostics tool or a test injects its own.
class OnvifDiscoveryPathSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isSatisfied() const = 0;
    // Status and interface names; a change reopens the sockets.
    virtual QString signature() const = 0;
Q_SIGNALS:
    void changed();
};

// Satisfied when an interface other than loopback is up with an address; polled, since interface
// changes are rare and a few seconds' delay is harmless.
class OnvifSystemPathSource : public OnvifDiscoveryPathSource {
    Q_OBJECT
public:
    explicit OnvifSystemPathSource(QObject* parent = nullptr);
    bool isSatisfied() const override { return m_satisfied; }
    QString signature() const override { return m_signature; }

private:
    void poll();
    QTimer m_timer;
    bool m_satisfied = false;
    QString m_signature;
};

class OnvifFixedPathSource : public OnvifDiscoveryPathSource {
    Q_OBJECT
public:
    explicit OnvifFixedPathSource(bool satisfied, QObject* parent = nullptr)
        : OnvifDiscoveryPathSource(parent)
        , m_satisfied(satisfied)
    {
    }
    bool isSatisfied() const override { return m_satisfied; }
    QString signature() const override { return m_satisfied ? QStringLiteral("satisfied:") : QStringLiteral("unsatisfied:"); }
    void setSatisfied(bool satisfied)
    {
        m_satisfied = satisfied;
        Q_EMIT changed();
    }

private:
    bool m_satisfied;
};

// Finds ONVIF cameras with WS-Discovery: a probe socket on an ephemeral port and, when port 3702
// can be shared, an announcement socket in the multicast group. Lives on one thread; every slot
// must be called there.
class OnvifDiscoveryService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDiscoveryPort = 3702;
    static constexpr int kProbeIntervalMs = 10'000;
    static constexpr int kInitialProbeRepeats = 3;

    struct SocketError {
        QString description;
    };

    // The service takes ownership of the path source.
    explicit OnvifDiscoveryService(OnvifDiscoveryPathSource* pathSource, OnvifDiscoveryTable::Clock clock = {},
                                   QObject* parent = nullptr);
    ~OnvifDiscoveryService() override;

    void setMulticastAddress(const QString& address) { m_multicastAddress = address; }
    void setAnnouncementPort(quint16 port) { m_announcementPort = port; }
    bool hasAnnouncementSocket() const { return m_announcementFd >= 0; }
    bool isRunning() const { return m_running; }
    OnvifDiscoveryTable& table() { return m_table; }

    static std::expected<int, SocketError> makeDiscoverySocket(bool announcements, quint16 port,
                                                              const QString& multicastAddress);

public Q_SLOTS:
    void start();
    void stop();
    void probe();
    void pause(const QString& reason);
    void resume(const QString& reason);
    void pruneExpiredEntries();

Q_SIGNALS:
    void snapshot(const QList<orlentis::DiscoveredOnvifCamera>& cameras);
    void running(bool isRunning);
    void error(const QString& text);

private:
    void handlePathUpdate();
    void startListener(const QString& reason);
    void cancelListener();
    void startProbeTimer();
    void launchProbe(int repeatCount);
    void sendProbe(const QByteArray& bytes, const QString& version);
    void receiveAvailableDatagrams(int fd);
    void setRunning(bool isRunning);

    std::unique_ptr<OnvifDiscoveryPathSource> m_pathSource;
    OnvifDiscoveryTable m_table;
    QString m_multicastAddress = QStringLiteral("239.255.255.250");
    quint16 m_announcementPort = kDiscoveryPort;
    int m_probeFd = -1;
    int m_announcementFd = -1;
    std::unique_ptr<QSocketNotifier> m_probeNotifier;
    std::unique_ptr<QSocketNotifier> m_announcementNotifier;
    QTimer m_probeTimer;
    QTimer m_pruneTimer;
    QString m_lastPathSignature;
    quint64 m_socketGeneration = 0;
    bool m_suspended = false;
    bool m_running = false;
    bool m_started = false;
    bool m_repliesSeen = false;
    int m_probesSent = 0;
    bool m_firewallHintLogged = false;
    nimbra::NimbraLogger m_logger{QStringLiteral("ONVIFDiscovery")};
};

} // namespace orlentis
