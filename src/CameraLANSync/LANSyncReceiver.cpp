#include "CameraLANSync/LANSyncReceiver.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncKeyAgreement.h"
#include "CameraLANSync/LANSyncPeer.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/UuidText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>

#include <coroutine>

namespace orlentis {

namespace {

using LANSync::logger;

// Cut at a character boundary, never inside a surrogate pair.
QString cappedSpaceName(const QString& name)
{
    if (name.size() <= LANSync::maximumSpaceNameLength)
        return name;
    qsizetype length = LANSync::maximumSpaceNameLength;
    if (name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

} // namespace

// The one answer a session waits for; resumed from the event loop, once.
struct LANSyncReceiver::DecisionSlot {
    std::optional<Decision> value;
    std::coroutine_handle<> waiter;

    void set(Decision decision)
    {
        if (value)
            return;
        value = decision;
        if (const auto handle = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    struct Awaiter {
        std::shared_ptr<DecisionSlot> slot;
        bool await_ready() const noexcept { return slot->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { slot->waiter = handle; }
        Decision await_resume() const noexcept { return *slot->value; }
    };
};

QString LANSyncReceiver::name(Decision decision)
{
    switch (decision) {
    case Decision::accepted:
        return QStringLiteral("accepted");
    case Decision::declined:
        return QStringLiteral("declined");
    case Decision::busy:
        return QStringLiteral("busy");
    case Decision::timedOut:
        return QStringLiteral("timedOut");
    case Decision::withdrawn:
        return QStringLiteral("withdrawn");
    }
    return {};
}

LANSyncReceiver::LANSyncReceiver(LANSyncDevice device, bool advertises, Apply apply,
                                 std::shared_ptr<LANSyncScheduler> scheduler, QHostAddress listenAddress, QObject* parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_advertises(advertises)
    , m_apply(std::move(apply))
    , m_scheduler(std::move(scheduler))
    , m_listenAddress(std::move(listenAddress))
{
}

LANSyncReceiver::~LANSyncReceiver()
{
    // Sessions hold their connections; cancelled, they end on their own without this receiver.
    stop();
}

void LANSyncReceiver::start()
{
    if (m_listener)
        return;
    auto listener = std::make_unique<QTcpServer>();
    if (!listener->listen(m_listenAddress, 0)) {
        const QString description = listener->errorString();
        setLastError(description);
        logger().error(QStringLiteral("LAN Sync could not listen: ") + description);
        return;
    }
    connect(listener.get(), &QTcpServer::newConnection, this, [this] {
        while (m_listener && m_listener->hasPendingConnections())
            acceptConnection(m_listener->nextPendingConnection());
    });
    connect(listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (m_listener)
            setLastError(m_listener->errorString());
    });
    m_listener = std::move(listener);
    m_isListening = true;
    m_port = m_listener->serverPort();
    setLastError(std::nullopt);
    publishService();
    logger().info(QStringLiteral("LAN Sync listening port=%1 advertised=%2")
                      .arg(*m_port)
                      .arg(m_advertises ? QStringLiteral("true") : QStringLiteral("false")));
    Q_EMIT listeningChanged();
}

void LANSyncReceiver::stop()
{
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    if (m_advertiser) {
        m_advertiser.reset();
        Q_EMIT publishedNameChanged();
    }
    if (std::exchange(m_isListening, false) || m_port) {
        m_port.reset();
        Q_EMIT listeningChanged();
    }
    for (const auto& [id, connection] : std::exchange(m_sessions, {}))
        connection->cancel();
    if (m_pendingOffer)
        resolve(Decision::withdrawn, m_pendingOffer->id);
}

void LANSyncReceiver::accept()
{
    resolve(Decision::accepted, m_pendingOffer ? std::optional(m_pendingOffer->id) : std::nullopt);
}

void LANSyncReceiver::decline()
{
    resolve(Decision::declined, m_pendingOffer ? std::optional(m_pendingOffer->id) : std::nullopt);
}

void LANSyncReceiver::accept(const QUuid& offerID)
{
    resolve(Decision::accepted, offerID);
}

void LANSyncReceiver::decline(const QUuid& offerID)
{
    resolve(Decision::declined, offerID);
}

void LANSyncReceiver::rename(const QString& name)
{
    if (name == m_device.name)
        return;
    // Open sessions keep the name they started with.
    m_device.name = name;
    publishService();
}

void LANSyncReceiver::advertise(const std::optional<QString>& configuration)
{
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    publishService();
}

void LANSyncReceiver::publishService()
{
    if (!m_advertises || !m_listener || !m_port)
        return;
    if (!m_advertiser) {
        m_advertiser = std::make_unique<LANSyncAdvertiser>();
        // The daemon's complaints are the listener's: without the service nobody finds us.
        connect(m_advertiser.get(), &LANSyncAdvertiser::lastErrorChanged, this, [this] {
            if (m_advertiser && m_advertiser->lastError()) {
                logger().error(QStringLiteral("LAN Sync could not advertise: ") + *m_advertiser->lastError());
                setLastError(m_advertiser->lastError());
            } else if (m_advertiser) {
                setLastError(std::nullopt);
            }
        });
        connect(m_advertiser.get(), &LANSyncAdvertiser::publishedNameChanged, this, &LANSyncReceiver::publishedNameChanged);
    }
    m_advertiser->publish({instanceName(m_device.name), LANSync::serviceType, *m_port, txtRecord(m_device, m_configuration)});
}

QString LANSyncReceiver::instanceName(const QString& deviceName)
{
    QString name = deviceName.trimmed();
    if (!name.isEmpty())
        name = LANSyncAdvertiser::cutBelow(name, 64);
    // One character too large for the limit leaves nothing: the fallback again.
    return name.isEmpty() ? QStringLiteral("Orlentis") : name;
}

QList<QPair<QByteArray, QByteArray>> LANSyncReceiver::txtRecord(const LANSyncDevice& device,
                                                                const std::optional<QString>& configuration)
{
    QList<QPair<QByteArray, QByteArray>> record{
        {"v", QByteArray::number(LANSync::protocolVersion)},
        {"id", device.id.toUtf8()},
        {"m", device.model.toUtf8()},
        {"p", device.platform.toUtf8()},
    };
    if (configuration)
        record.append({"c", configuration->toUtf8()});
    return record;
}

void LANSyncReceiver::setPendingOffer(std::optional<LANSyncIncomingOffer> offer)
{
    const bool changed = offer.has_value() != m_pendingOffer.has_value() || (offer && offer->id != m_pendingOffer->id);
    m_pendingOffer = std::move(offer);
    if (changed)
        Q_EMIT pendingOfferChanged();
}

void LANSyncReceiver::setLastError(std::optional<QString> error)
{
    if (std::exchange(m_lastError, error) != error)
        Q_EMIT lastErrorChanged();
}

void LANSyncReceiver::acceptConnection(QTcpSocket* socket)
{
    if (m_undecidedSessions >= kMaximumUndecidedSessions) {
        logger().warning(QStringLiteral("LAN Sync refused a connection from %1: %2 sessions are already waiting")
                             .arg(socket->peerAddress().toString())
                             .arg(m_undecidedSessions));
        socket->abort();
        socket->deleteLater();
        return;
    }
    const QUuid sessionID = QUuid::createUuid();
    auto connection = LANSyncConnection::make(socket, m_scheduler);
    logger().info(QStringLiteral("LAN Sync connection from ") + connection->peerDescription());
    m_sessions[sessionID] = connection;
    ++m_undecidedSessions;
    runSession(sessionID, connection, m_device);
}

// Every co_await here takes named values and stands alone, never inside an if-initializer: GCC 12
// destroys such temporaries (the awaited task among them) twice, which corrupts the heap.
QCoro::Task<void> LANSyncReceiver::runSession(QUuid sessionID, std::shared_ptr<LANSyncConnection> connection,
                                              LANSyncDevice device)
{
    QPointer<LANSyncReceiver> self(this);
    bool undecided = true;
    const auto decided = [&] {
        if (std::exchange(undecided, false) && self)
            --self->m_undecidedSessions;
    };
    const auto end = [&](std::optional<LANSyncError> error) {
        if (error)
            logger().warning(QStringLiteral("LAN Sync session ended: ") + AppLog::describe(*error));
        decided();
        connection->cancel();
        if (self)
            self->m_sessions.erase(sessionID);
    };
    const auto sendResult = [&](const LANSyncSessionCipher& cipher, LANSyncOutcome outcome,
                                std::optional<QString> message) -> QCoro::Task<std::expected<void, LANSyncError>> {
        const QByteArray plaintext = LANSyncWire::Result{outcome, std::move(message)}.encode();
        auto sealed = cipher.seal(plaintext);
        if (!sealed)
            co_return std::unexpected(sealed.error());
        const auto sent = co_await connection->send(*sealed, LANSync::exchangeTimeout);
        co_return sent;
    };

    // 1–2. Ready, then the sender's Hello with its key commitment.
    auto ready = co_await connection->waitUntilReady(LANSync::exchangeTimeout);
    if (!ready) {
        end(ready.error());
        co_return;
    }
    const LANSyncFrame helloFrame = co_await connection->receiveFrame(LANSync::maximumHelloBytes, LANSync::exchangeTimeout);
    if (!helloFrame.payload) {
        end(helloFrame.payload.error());
        co_return;
    }
    const auto hello = LANSyncWire::Hello::decode(*helloFrame.payload);
    if (!hello) {
        end(hello.error());
        co_return;
    }

    // 3. Our Hello goes out before the version is looked at, so an older sender learns ours.
    auto agreement = LANSyncKeyAgreement::create();
    if (!agreement) {
        end(agreement.error());
        co_return;
    }
    const QByteArray ourHello = LANSyncWire::Hello{LANSync::protocolVersion, device, agreement->publicKeyData(),
                                                   std::nullopt}.encode();
    auto sent = co_await connection->send(ourHello, LANSync::exchangeTimeout);
    if (!sent) {
        end(sent.error());
        co_return;
    }
    const QString senderName = lanSyncLogText(hello->device.name);
    if (hello->protocolVersion != LANSync::protocolVersion) {
        logger().warning(QStringLiteral("LAN Sync offer from %1 uses protocol %2; this build speaks %3")
                             .arg(senderName)
                             .arg(hello->protocolVersion)
                             .arg(LANSync::protocolVersion));
        end(std::nullopt);
        co_return;
    }
    if (!hello->keyCommitment || hello->keyCommitment->size() != 32) {
        end(LANSyncError::malformed(QStringLiteral("Hello")));
        co_return;
    }

    // 4. The sender's key, which must be the one it committed to before it saw ours.
    const LANSyncFrame revealFrame = co_await connection->receiveFrame(LANSync::maximumHelloBytes, LANSync::exchangeTimeout);
    if (!revealFrame.payload) {
        end(revealFrame.payload.error());
        co_return;
    }
    const auto reveal = LANSyncWire::Reveal::decode(*revealFrame.payload);
    if (!reveal) {
        end(reveal.error());
        co_return;
    }
    if (LANSyncKeyAgreement::commitment(reveal->publicKey) != *hello->keyCommitment) {
        end(LANSyncError::malformed(QStringLiteral("public key")));
        co_return;
    }
    const auto cipher = agreement->sessionCipher(reveal->publicKey, *helloFrame.payload, ourHello);
    if (!cipher) {
        end(cipher.error());
        co_return;
    }

    // 5. Ask this person. The sender sends nothing until we answer, so any byte or a hang-up
    //    meanwhile withdraws the offer.
    if (!self) {
        end(LANSyncError::cancelled());
        co_return;
    }
    const LANSyncIncomingOffer offer{QUuid::createUuid(), hello->device, cipher->verificationCode(), nimbra::Date::now(), {}};
    const QUuid offerID = offer.id;
    connection->setActivityHandler([self, offerID, connection] {
        if (self && connection->hasActivity())
            self->resolve(Decision::withdrawn, offerID);
    });
    const Decision decision = co_await self->ask(offer);
    connection->setActivityHandler(nullptr);
    decided();
    if (!self) {
        end(std::nullopt);
        co_return;
    }

    std::expected<void, LANSyncError> answered;
    switch (decision) {
    case Decision::withdrawn:
        end(std::nullopt);
        co_return;
    case Decision::declined:
        answered = co_await sendResult(*cipher, LANSyncOutcome::declined, std::nullopt);
        break;
    case Decision::busy:
    {
        const std::optional<QString> busyText = device.name + QStringLiteral(" is already showing another device's offer.");
        answered = co_await sendResult(*cipher, LANSyncOutcome::busy, busyText);
    }
        break;
    case Decision::timedOut:
    {
        const std::optional<QString> timeoutText = QStringLiteral("No one answered on ") + device.name + QLatin1Char('.');
        answered = co_await sendResult(*cipher, LANSyncOutcome::declined, timeoutText);
    }
        break;
    case Decision::accepted: {
        // 6. Ready; the configuration comes once the sender's person confirmed too.
        auto ready = cipher->seal(LANSyncWire::Ready{}.encode());
        if (!ready) {
            end(ready.error());
            co_return;
        }
        const auto sent = co_await connection->send(*ready, LANSync::exchangeTimeout);
        if (!sent) {
            end(sent.error());
            co_return;
        }
        const LANSyncFrame offerFrame = co_await connection->receiveFrame(LANSync::maximumFrameBytes, LANSync::resultTimeout);
        if (!offerFrame.payload) {
            end(offerFrame.payload.error());
            co_return;
        }
        auto plaintext = cipher->open(*offerFrame.payload);
        if (!plaintext) {
            end(plaintext.error());
            co_return;
        }
        auto received = LANSyncWire::Offer::decode(*plaintext);
        plaintext->fill(0);
        if (!received) {
            end(received.error());
            co_return;
        }
        SpaceConfigurationSnapshot snapshot = std::move(received->snapshot);
        snapshot.spaceName = cappedSpaceName(snapshot.spaceName);
        if (auto valid = snapshot.validate(); !valid) {
            logger().warning(QStringLiteral("LAN Sync offer from %1 rejected: %2").arg(senderName, AppLog::describe(valid.error())));
            const std::optional<QString> reason = valid.error().errorDescription();
            answered = co_await sendResult(*cipher, LANSyncOutcome::incompatible, reason);
            break;
        }
        if (!self) {
            end(LANSyncError::cancelled());
            co_return;
        }
        const auto applied = co_await self->perform(offer, snapshot);
        if (!applied) {
            const QString description = AppLog::describe(applied.error());
            logger().error(QStringLiteral("LAN Sync configuration from %1 could not be applied: %2").arg(senderName, description));
            const std::optional<QString> failure = description;
            answered = co_await sendResult(*cipher, LANSyncOutcome::failed, failure);
            break;
        }
        // A lost "accepted" after a good apply is a network failure, not a failed apply: the
        // configuration is in place.
        answered = co_await sendResult(*cipher, LANSyncOutcome::accepted, std::nullopt);
        break;
    }
    }
    if (!answered) {
        end(answered.error());
        co_return;
    }
    connection->close();
    decided();
    if (self)
        self->m_sessions.erase(sessionID);
}

QCoro::Task<LANSyncReceiver::Decision> LANSyncReceiver::ask(LANSyncIncomingOffer offer)
{
    if (m_pendingOffer)
        co_return Decision::busy;
    auto slot = std::make_shared<DecisionSlot>();
    m_decision = slot;
    setPendingOffer(offer);
    logger().notice(QStringLiteral("LAN Sync offer from %1 (%2); code %3")
                        .arg(lanSyncLogText(offer.sender.name), lanSyncLogText(offer.sender.kind()), offer.verificationCode));
    QPointer<LANSyncReceiver> self(this);
    const QUuid id = offer.id;
    m_decisionTimeout = m_scheduler->schedule(LANSync::decisionTimeout, [self, id] {
        if (self) {
            self->m_decisionTimeout.reset();
            self->resolve(Decision::timedOut, id);
        }
    });
    // Named: GCC 12 destroys a temporary awaiter in a co_await operand twice, which releases the
    // slot's shared pointer twice.
    DecisionSlot::Awaiter awaiter{slot};
    const Decision decision = co_await awaiter;
    co_return decision;
}

void LANSyncReceiver::resolve(Decision decision, std::optional<QUuid> offerID)
{
    if (!offerID || !m_pendingOffer || m_pendingOffer->id != *offerID || !m_decision)
        return;
    const auto slot = std::exchange(m_decision, nullptr);
    if (const auto timeout = std::exchange(m_decisionTimeout, std::nullopt))
        m_scheduler->cancel(*timeout);
    setPendingOffer(std::nullopt);
    logger().info(QStringLiteral("LAN Sync offer %1 resolved: %2").arg(nimbra::uuidText(*offerID), name(decision)));
    slot->set(decision);
}

QCoro::Task<std::expected<void, nimbra::ErrorInfo>> LANSyncReceiver::perform(LANSyncIncomingOffer offer,
                                                                             SpaceConfigurationSnapshot snapshot)
{
    QPointer<LANSyncReceiver> self(this);
    const SpaceConfigurationSummary summary = snapshot.summary();
    const QString spaceName = snapshot.spaceName;
    const auto applied = co_await m_apply(snapshot, offer.sender);
    if (!applied)
        co_return std::unexpected(applied.error());
    if (self) {
        self->m_lastReceipt = LANSyncReceipt{offer.sender, spaceName, summary, nimbra::Date::now()};
        Q_EMIT self->lastReceiptChanged();
    }
    logger().notice(QStringLiteral("LAN Sync applied configuration from %1: %2")
                        .arg(lanSyncLogText(offer.sender.name), summary.description()));
    co_return std::expected<void, nimbra::ErrorInfo>();
}

} // namespace orlentis
