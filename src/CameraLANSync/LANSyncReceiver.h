#pragma once

#include "CameraLANSync/LANSyncAdvertiser.h"
#include "CameraLANSync/LANSyncConnection.h"
#include "CameraLANSync/LANSyncDevice.h"
#include "CameraLANSync/LANSyncIncomingOffer.h"
#include "CameraLANSync/LANSyncScheduler.h"
#include "CameraLANSync/LANSyncWire.h"
#include "CameraPersistence/SpaceConfigurationSnapshot.h"
#include "NimbraCore/ErrorInfo.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orlentis {

// The receiving side of LAN sync: listens, runs one session per connection, shows at most one
// offer at a time and applies an accepted configuration through `apply`. All state is on the
// main thread.
class LANSyncReceiver final : public QObject {
    Q_OBJECT
public:
    enum class Decision { accepted, declined, busy, timedOut, withdrawn };
    static QString name(Decision decision);

    // Applies a received configuration; the error's sentence goes back to the sender.
    using Apply = std::function<QCoro::Task<std::expected<void, nimbra::ErrorInfo>>(SpaceConfigurationSnapshot snapshot,
                                                                                     LANSyncDevice sender)>;

    // Sessions that have not been answered yet; more connections are closed at once, so a host
    // on the network cannot pile up sessions (each may hold a 1 MiB read buffer).
    static constexpr int kMaximumUndecidedSessions = 4;

    // With `advertises` the receiver publishes itself as a DNS-SD service while it listens.
    // `listenAddress`: tests listen on loopback only.
    LANSyncReceiver(LANSyncDevice device, bool advertises, Apply apply,
                    std::shared_ptr<LANSyncScheduler> scheduler = LANSyncScheduler::system(),
                    QHostAddress listenAddress = QHostAddress::Any, QObject* parent = nullptr);
    ~LANSyncReceiver() override;

    bool isListening() const { return m_isListening; }
    std::optional<quint16> port() const { return m_port; }
    const std::optional<LANSyncIncomingOffer>& pendingOffer() const { return m_pendingOffer; }
    const std::optional<LANSyncReceipt>& lastReceipt() const { return m_lastReceipt; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const LANSyncDevice& device() const { return m_device; }
    bool advertises() const { return m_advertises; }
    std::size_t sessionCount() const { return m_sessions.size(); }
    const std::optional<QString>& configuration() const { return m_configuration; }
    // The DNS-SD service while it is published (tests and logs look at it).
    const LANSyncAdvertiser* advertiser() const { return m_advertiser.get(); }

    void start();
    void stop();
    // This person's answer to the pending offer: accepted means the codes match and the
    // configuration may replace this device's.
    void accept();
    void decline();
    // The same for the offer the person saw: an answer to an offer that is no longer pending
    // (replaced meanwhile) does nothing.
    void accept(const QUuid& offerID);
    void decline(const QUuid& offerID);
    void rename(const QString& name);
    // The configuration fingerprint token other devices see (TXT "c"); none leaves the key out.
    void advertise(const std::optional<QString>& configuration);

    // The device name as a DNS-SD instance name: trimmed, "Orlentis" when empty, shorter than 64
    // UTF-8 bytes by whole characters.
    static QString instanceName(const QString& deviceName);
    static QList<QPair<QByteArray, QByteArray>> txtRecord(const LANSyncDevice& device,
                                                          const std::optional<QString>& configuration);

Q_SIGNALS:
    void listeningChanged();
    void pendingOfferChanged();
    void lastReceiptChanged();
    void lastErrorChanged();
    // The name this device's service is published under changed (advertiser()->publishedName()).
    void publishedNameChanged();

private:
    struct DecisionSlot;

    void acceptConnection(QTcpSocket* socket);
    QCoro::Task<void> runSession(QUuid sessionID, std::shared_ptr<LANSyncConnection> connection, LANSyncDevice device);
    QCoro::Task<Decision> ask(LANSyncIncomingOffer offer);
    void resolve(Decision decision, std::optional<QUuid> offerID);
    QCoro::Task<std::expected<void, nimbra::ErrorInfo>> perform(LANSyncIncomingOffer offer, SpaceConfigurationSnapshot snapshot);
    void setPendingOffer(std::optional<LANSyncIncomingOffer> offer);
    void setLastError(std::optional<QString> error);
    void publishService();

    LANSyncDevice m_device;
    bool m_advertises;
    Apply m_apply;
    std::shared_ptr<LANSyncScheduler> m_scheduler;
    QHostAddress m_listenAddress;
    std::unique_ptr<QTcpServer> m_listener;
    bool m_isListening = false;
    std::optional<quint16> m_port;
    std::optional<LANSyncIncomingOffer> m_pendingOffer;
    std::optional<LANSyncReceipt> m_lastReceipt;
    std::optional<QString> m_lastError;
    std::optional<QString> m_configuration;
    std::unique_ptr<LANSyncAdvertiser> m_advertiser;
    std::shared_ptr<DecisionSlot> m_decision;
    std::optional<LANSyncScheduler::Token> m_decisionTimeout;
    std::map<QUuid, std::shared_ptr<LANSyncConnection>> m_sessions;
    int m_undecidedSessions = 0;
};

} // namespace orlentis
