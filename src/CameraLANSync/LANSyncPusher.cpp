#include "CameraLANSync/LANSyncPusher.h"

#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncKeyAgreement.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/NimbraLogger.h"

#include <QPointer>

namespace orlentis {

using LANSync::logger;

LANSyncPusher::LANSyncPusher(LANSyncDevice device, std::shared_ptr<LANSyncScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_scheduler(std::move(scheduler))
{
}

LANSyncPusher::~LANSyncPusher()
{
    // A running exchange holds its own connection; ending it here lets it finish at once.
    if (m_link)
        m_link->cancel();
}

void LANSyncPusher::setPhase(Phase phase)
{
    if (std::exchange(m_phase, std::move(phase)) != m_phase)
        Q_EMIT phaseChanged();
}

void LANSyncPusher::push(const SpaceConfigurationSnapshot& snapshot, const LANSyncPeer& peer)
{
    if (m_phase.isActive())
        return;
    const quint64 generation = ++m_generation;
    m_confirmed = false;
    setPhase({Phase::Kind::connecting, peer, {}, LANSyncOutcome::failed, std::nullopt});
    logger().notice(QStringLiteral("LAN Sync pushing to %1 (%2): %3, %4 bytes")
                        .arg(lanSyncLogText(peer.name), lanSyncLogText(LANSyncDevice::kind(peer.model, peer.platform)),
                             snapshot.summary().description())
                        .arg(snapshot.byteCount()));
    m_link = LANSyncConnection::connectTo(peer.endpoint, m_scheduler);
    run(generation, m_link, snapshot, m_device, peer);
}

void LANSyncPusher::confirmCode()
{
    if (m_phase.kind != Phase::Kind::confirming)
        return;
    m_confirmed = true;
    setPhase({Phase::Kind::waiting, m_phase.peer, m_phase.code, LANSyncOutcome::failed, std::nullopt});
    if (m_link)
        m_link->poke();
}

void LANSyncPusher::cancel()
{
    if (!m_phase.isActive())
        return;
    ++m_generation;
    if (const auto link = std::exchange(m_link, nullptr))
        link->cancel();
    setPhase({});
    logger().info(QStringLiteral("LAN Sync push cancelled"));
}

void LANSyncPusher::reset()
{
    if (!m_phase.isActive())
        setPhase({});
}

void LANSyncPusher::rename(const QString& name)
{
    m_device.name = name;
}

QCoro::Task<void> LANSyncPusher::run(quint64 generation, std::shared_ptr<LANSyncConnection> connection,
                                     SpaceConfigurationSnapshot snapshot, LANSyncDevice device, LANSyncPeer peer)
{
    QPointer<LANSyncPusher> self(this);
    const Outcome outcome = co_await exchange(generation, connection, snapshot, device);
    // Every way out closes the connection; a Result leaves nothing unsent.
    if (outcome.result)
        connection->close();
    else
        connection->cancel();
    if (self)
        self->finish(generation, peer, outcome);
}

// Every co_await here takes named values and stands alone, never inside an if-initializer: GCC 12
// destroys such temporaries (the awaited task among them) twice, which corrupts the heap.
QCoro::Task<LANSyncPusher::Outcome> LANSyncPusher::exchange(quint64 generation, std::shared_ptr<LANSyncConnection> connection,
                                                            SpaceConfigurationSnapshot snapshot, LANSyncDevice device)
{
    QPointer<LANSyncPusher> self(this);
    const auto fail = [](LANSyncError error) { return Outcome{std::unexpected(std::move(error))}; };

    auto ready = co_await connection->waitUntilReady(LANSync::exchangeTimeout);
    if (!ready)
        co_return fail(ready.error());
    auto agreement = LANSyncKeyAgreement::create();
    if (!agreement)
        co_return fail(agreement.error());

    // 1. Our Hello commits to our key without showing it.
    const QByteArray ourHello = LANSyncWire::Hello{LANSync::protocolVersion, device, std::nullopt,
                                                   agreement->commitment()}.encode();
    const auto helloSent = co_await connection->send(ourHello, LANSync::exchangeTimeout);
    if (!helloSent)
        co_return fail(helloSent.error());

    // 2. Their Hello shows their key.
    const LANSyncFrame theirFrame = co_await connection->receiveFrame(LANSync::maximumHelloBytes, LANSync::exchangeTimeout);
    if (!theirFrame.payload)
        co_return fail(theirFrame.payload.error());
    const auto theirHello = LANSyncWire::Hello::decode(*theirFrame.payload);
    if (!theirHello)
        co_return fail(theirHello.error());
    if (theirHello->protocolVersion != LANSync::protocolVersion)
        co_return fail(LANSyncError::incompatibleVersion(theirHello->protocolVersion));
    if (!theirHello->publicKey)
        co_return fail(LANSyncError::malformed(QStringLiteral("Hello")));
    const auto cipher = agreement->sessionCipher(*theirHello->publicKey, ourHello, *theirFrame.payload);
    if (!cipher)
        co_return fail(cipher.error());

    // 3. Now that their key is fixed, ours is revealed; both screens can show the code.
    const QByteArray reveal = LANSyncWire::Reveal{agreement->publicKeyData()}.encode();
    const auto revealSent = co_await connection->send(reveal, LANSync::exchangeTimeout);
    if (!revealSent)
        co_return fail(revealSent.error());
    if (!self)
        co_return fail(LANSyncError::cancelled());
    if (self->isCurrent(generation) && self->m_phase.kind == Phase::Kind::connecting)
        self->setPhase({Phase::Kind::confirming, self->m_phase.peer, cipher->verificationCode(), LANSyncOutcome::failed,
                        std::nullopt});

    // 4. Their answer: Ready once their person accepted, or a Result saying why not. Our person
    //    may confirm before or after it arrives; a decline is shown as soon as it comes.
    const auto confirmed = [self, generation] { return self && self->isCurrent(generation) && self->m_confirmed; };
    const auto answered = [connection] { return connection->hasActivity(); };
    const std::function<bool()> confirmedOrAnswered = [&] { return confirmed() || answered(); };
    const auto firstWait = co_await connection->waitFor(confirmedOrAnswered, LANSync::resultTimeout);
    if (!firstWait)
        co_return fail(firstWait.error());
    const LANSyncFrame answerFrame = co_await connection->receiveFrame(LANSync::maximumHelloBytes, LANSync::resultTimeout);
    if (!answerFrame.payload)
        co_return fail(answerFrame.payload.error());
    const auto answer = cipher->open(*answerFrame.payload);
    if (!answer)
        co_return fail(answer.error());
    if (!LANSyncWire::Ready::decode(*answer)) {
        auto result = LANSyncWire::Result::decode(*answer);
        if (!result)
            co_return fail(result.error());
        co_return Outcome{std::move(*result)};
    }
    const std::function<bool()> confirmedOnly = confirmed;
    const auto secondWait = co_await connection->waitFor(confirmedOnly, LANSync::decisionTimeout);
    if (!secondWait)
        co_return fail(secondWait.error());

    // 5. Both people confirmed: the configuration goes out sealed.
    QByteArray offer = LANSyncWire::Offer{std::move(snapshot)}.encode();
    auto sealed = cipher->seal(offer);
    offer.fill(0);
    if (!sealed)
        co_return fail(sealed.error());
    const auto offerSent = co_await connection->send(*sealed, LANSync::resultTimeout);
    if (!offerSent)
        co_return fail(offerSent.error());

    // 6. Their Result.
    const LANSyncFrame resultFrame = co_await connection->receiveFrame(LANSync::maximumHelloBytes, LANSync::resultTimeout);
    if (!resultFrame.payload)
        co_return fail(resultFrame.payload.error());
    const auto opened = cipher->open(*resultFrame.payload);
    if (!opened)
        co_return fail(opened.error());
    auto result = LANSyncWire::Result::decode(*opened);
    if (!result)
        co_return fail(result.error());
    co_return Outcome{std::move(*result)};
}

void LANSyncPusher::finish(quint64 generation, const LANSyncPeer& peer, const Outcome& outcome)
{
    if (!isCurrent(generation))
        return;
    m_link.reset();
    if (!outcome.result) {
        const LANSyncError& error = outcome.result.error();
        setPhase({Phase::Kind::failed, peer, {}, LANSyncOutcome::failed, error.errorDescription()});
        logger().warning(QStringLiteral("LAN Sync push to %1 failed: %2").arg(lanSyncLogText(peer.name), AppLog::describe(error)));
        return;
    }
    const LANSyncWire::Result& result = *outcome.result;
    setPhase({Phase::Kind::finished, peer, {}, result.outcome, result.message});
    QString line = QStringLiteral("LAN Sync push to %1 finished: %2").arg(lanSyncLogText(peer.name), rawValue(result.outcome));
    if (result.message)
        line += QStringLiteral(" (") + lanSyncLogText(*result.message) + QLatin1Char(')');
    logger().notice(line);
}

} // namespace orlentis
