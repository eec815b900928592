#pragma once

#include "CameraLANSync/LANSyncPeer.h"

#include <QList>
#include <QMap>
#include <QNetworkInterface>
#include <QObject>

#include <memory>
#include <optional>

namespace orlentis {

// Finds the other devices that receive configurations: browses the LAN sync service type through
// the Avahi daemon, resolves every service and keeps its resolver, so a changed TXT record arrives
// as a new result set. Leaves this device out, lists a device once on its best interface and
// publishes the list sorted by name. Main thread.
class LANSyncBrowser final : public QObject {
    Q_OBJECT
public:
    // One resolved service as the daemon reports it.
    struct Result {
        QString instanceName;
        QMap<QByteArray, QByteArray> txt;
        LANSyncEndpoint endpoint;
        std::optional<QNetworkInterface::InterfaceType> interfaceType; // none: no interface known
        bool operator==(const Result&) const = default;
    };
    enum class State { setup, waiting, ready, failed, cancelled };

    explicit LANSyncBrowser(QString selfID, QObject* parent = nullptr);
    ~LANSyncBrowser() override;

    const QList<LANSyncPeer>& peers() const { return m_peers; }
    bool isBrowsing() const { return m_isBrowsing; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QString& selfID() const { return m_selfID; }
    // Another device that announces this device's identifier (a computer copied from this one, or
    // this one from it, keeps the machine identifier): its instance name. Neither can list the
    // other, so the list says why instead of looking for ever.
    const std::optional<QString>& identifierClash() const { return m_identifierClash; }
    // The name this device's own service is published under, none while it publishes nothing: a
    // service with this device's identifier under another name is another device.
    void setOwnInstanceName(const std::optional<QString>& name);
    bool hasBrowser() const { return m_backend != nullptr; }

    void start();
    void stop();
    void restart();

    // What the daemon reports, on the main thread. Public so tests can play the daemon.
    void browserChanged(State state, const std::optional<QString>& error = std::nullopt);
    void update(const QList<Result>& results);

    // Lower is preferred: Ethernet, then Wi-Fi, then unknown or virtual, then the rest.
    static int interfaceRank(std::optional<QNetworkInterface::InterfaceType> type);
    // By name as people sort names (case ignored, digit runs by value), then by code points,
    // then by id: a strict order, so equal names never swap places between result sets.
    static bool precedes(const LANSyncPeer& peer, const LANSyncPeer& other);

Q_SIGNALS:
    void peersChanged();
    void browsingChanged();
    void lastErrorChanged();
    void identifierClashChanged();

private:
    void updateIdentifierClash();
    struct Backend;
    void setBrowsing(bool browsing);
    void setLastError(std::optional<QString> error);

    QString m_selfID;
    QList<LANSyncPeer> m_peers;
    bool m_isBrowsing = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_ownInstanceName;
    std::optional<QString> m_identifierClash;
    QList<Result> m_results;
    std::unique_ptr<Backend> m_backend;
};

} // namespace orlentis
