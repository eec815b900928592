#include "CameraLANSync/LANSync.h"
#include "CameraLANSync/LANSyncPusher.h"
#include "CameraLANSync/LANSyncReceiver.h"
#include "LANSyncTestSupport.h"
#include "Support/LogCapture.h"

#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace orlentis;
using namespace orlentis::test;
using namespace std::chrono_literals;
using Kind = LANSyncPusher::Phase::Kind;

namespace {

// Generous: a peer starts a Python interpreter, and CI machines may be small and busy.
bool waitLong(const std::function<bool()>& done, int timeoutMs = 20000)
{
    return waitUntil(done, timeoutMs);
}

constexpr char kSecret[] = "s3cr3t-camera-password";

// The independent peer: Debian's python3 with python3-cryptography, written from the protocol.
class PythonPeer {
public:
    explicit PythonPeer(QStringList arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/CameraLANSync/lansync_peer.py")} + arguments);
    }
    ~PythonPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The next event of that name, running the event loop meanwhile.
    std::optional<QJsonObject> event(const QString& name, int timeoutMs = 20000)
    {
        std::optional<QJsonObject> found;
        waitLong([&] {
            while (m_process.canReadLine()) {
                const QJsonObject object = QJsonDocument::fromJson(m_process.readLine()).object();
                m_events.append(object);
            }
            for (qsizetype i = m_seen; i < m_events.size(); ++i)
                if (m_events[i].value(QStringLiteral("event")).toString() == name) {
                    found = m_events[i];
                    m_seen = i + 1;
                    return true;
                }
            return false;
        }, timeoutMs);
        return found;
    }
    bool saw(const QString& name)
    {
        while (m_process.canReadLine())
            m_events.append(QJsonDocument::fromJson(m_process.readLine()).object());
        return std::any_of(m_events.begin(), m_events.end(),
                           [&](const QJsonObject& e) { return e.value(QStringLiteral("event")).toString() == name; });
    }
    quint16 port() { return quint16(event(QStringLiteral("listening"))->value(QStringLiteral("port")).toInt()); }

private:
    QProcess m_process;
    QList<QJsonObject> m_events;
    qsizetype m_seen = 0;
};

LANSyncDevice ourDevice(const QString& name = QStringLiteral("Studio PC"))
{
    return {QStringLiteral("fedcba9876543210"), name, QStringLiteral("ThinkStation P3"), LANSyncDevice::currentPlatform(),
            QStringLiteral("0.1.0")};
}

SpaceConfigurationSnapshot snapshot()
{
    SpaceConfigurationSnapshot s;
    s.spaceName = QStringLiteral("Office");
    s.capturedAt = nimbra::Date::fromSecondsSince1970(1714566605);
    s.entries = {{QStringLiteral("x.custom"), QByteArray(kSecret)}, {QStringLiteral("x.other"), QByteArray("two")}};
    return s;
}

LANSyncPeer peerAt(quint16 port, const QString& name = QStringLiteral("Python Desk"))
{
    return {QStringLiteral("0123456789abcdef"), name, QStringLiteral("PythonPeer1,1"), QStringLiteral("Linux"), 2,
            std::nullopt, {QStringLiteral("127.0.0.1"), port}};
}

void settle(int ms = 300)
{
    waitLong([] { return false; }, ms);
}

// A receiver on loopback whose apply keeps what it got.
struct Receiving {
    std::shared_ptr<ManualLANSyncScheduler> scheduler = std::make_shared<ManualLANSyncScheduler>();
    QList<SpaceConfigurationSnapshot> applied;
    std::optional<nimbra::ErrorInfo> applyFailure;
    bool slowApply = false;
    LANSyncReceiver receiver;

    Receiving()
        : receiver(ourDevice(QStringLiteral("Front Desk")), false,
                   [this](SpaceConfigurationSnapshot s, LANSyncDevice) -> QCoro::Task<std::expected<void, nimbra::ErrorInfo>> {
                       if (slowApply) {
                           const auto pause = 500ms;
                           co_await QCoro::sleepFor(pause);
                       }
                       if (applyFailure)
                           co_return std::unexpected(*applyFailure);
                       applied.append(std::move(s));
                       co_return std::expected<void, nimbra::ErrorInfo>();
                   },
                   scheduler, QHostAddress::LocalHost)
    {
        receiver.start();
    }
    QStringList send(const QString& mode, const QString& offerFile = {})
    {
        return {QStringLiteral("send"), QStringLiteral("--port"), QString::number(*receiver.port()), QStringLiteral("--mode"),
                mode, QStringLiteral("--snapshot"), offerFile};
    }
};

QString offerFile(QTemporaryFile& file)
{
    file.open();
    file.write(R"({"snapshot":{"formatVersion":1,"schemaVersion":2,"spaceName":"Warehouse","capturedAt":"2024-05-01T12:30:05Z",)"
               R"("entries":[{"key":"x.custom","data":"aGVsbG8="}],"unknown":1}})");
    file.flush();
    return file.fileName();
}

} // namespace

TEST(LANSyncExchange, OurPushReachesAnIndependentReceiverOnlyAfterBothConfirm)
{
    LogCapture log;
    PythonPeer python({QStringLiteral("receive"), QStringLiteral("--decide"), QStringLiteral("0.5")});
    LANSyncPusher pusher(ourDevice(), std::make_shared<ManualLANSyncScheduler>());
    pusher.push(snapshot(), peerAt(python.port()));
    EXPECT_EQ(pusher.phase().kind, Kind::connecting);

    const auto hello = python.event(QStringLiteral("hello"));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->value(QStringLiteral("protocolVersion")).toInt(), 2);
    EXPECT_FALSE(hello->value(QStringLiteral("hasPublicKey")).toBool());
    EXPECT_TRUE(python.event(QStringLiteral("reveal"))->value(QStringLiteral("commitmentMatches")).toBool());
    const QString code = python.event(QStringLiteral("code"))->value(QStringLiteral("code")).toString();
    ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::confirming; }));
    EXPECT_EQ(pusher.phase().code, code);

    // The receiving side "decides" for half a second and has sent Ready; we have not confirmed.
    EXPECT_EQ(python.event(QStringLiteral("decided"))->value(QStringLiteral("bytesBeforeAnswer")).toInt(), 0);
    ASSERT_TRUE(python.event(QStringLiteral("ready-sent")));
    settle(500);
    EXPECT_FALSE(python.saw(QStringLiteral("offer")));
    EXPECT_EQ(pusher.phase().kind, Kind::confirming);

    pusher.confirmCode();
    EXPECT_EQ(pusher.phase().kind, Kind::waiting);
    const auto offer = python.event(QStringLiteral("offer"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->value(QStringLiteral("spaceName")).toString(), QStringLiteral("Office"));
    EXPECT_EQ(offer->value(QStringLiteral("capturedAt")).toString(), QStringLiteral("2024-05-01T12:30:05Z"));
    const QJsonArray entries = offer->value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject().value(QStringLiteral("data")).toString(), QString::fromLatin1(kSecret));
    EXPECT_EQ(entries[1].toObject().value(QStringLiteral("key")).toString(), QStringLiteral("x.other"));

    ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::finished; }));
    EXPECT_EQ(pusher.phase().outcome, LANSyncOutcome::accepted);
    EXPECT_EQ(pusher.phase().message, std::nullopt);
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync push to Python Desk finished: accepted")).size(), 1);
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync pushing to Python Desk (PythonPeer1,1): ")).size(), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String(kSecret)) || line.contains(QLatin1String(QByteArray(kSecret).toBase64())))
            << line.toStdString();
}

TEST(LANSyncExchange, PusherAgainstHostileReceivers)
{
    const struct {
        const char* mode;
        Kind kind;
        std::optional<LANSyncOutcome> outcome;
        std::optional<QString> text;
    } cases[] = {
        {"version1", Kind::failed, {}, LANSyncError::incompatibleVersion(1).errorDescription()},
        {"shortkey", Kind::failed, {}, LANSyncError::malformed(QStringLiteral("public key")).errorDescription()},
        {"zerokey", Kind::failed, {}, LANSyncError::malformed(QStringLiteral("public key")).errorDescription()},
        {"oversize", Kind::failed, {}, LANSyncError::frameTooLarge(16'385).errorDescription()},
        {"decline", Kind::finished, LANSyncOutcome::declined, std::nullopt},
        {"busy", Kind::finished, LANSyncOutcome::busy, QStringLiteral("Python Desk is already showing another device's offer.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        LogCapture log;
        PythonPeer python({QStringLiteral("receive"), QStringLiteral("--mode"), QString::fromLatin1(c.mode)});
        LANSyncPusher pusher(ourDevice(), std::make_shared<ManualLANSyncScheduler>());
        pusher.push(snapshot(), peerAt(python.port()));
        if (c.kind == Kind::finished) {
            ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::confirming; }));
            pusher.confirmCode();
        }
        ASSERT_TRUE(waitLong([&] { return !pusher.phase().isActive(); }));
        EXPECT_EQ(pusher.phase().kind, c.kind);
        if (c.outcome) {
            EXPECT_EQ(pusher.phase().outcome, *c.outcome);
        }
        EXPECT_EQ(pusher.phase().message, c.text);
        EXPECT_FALSE(python.saw(QStringLiteral("offer")));
        if (c.kind == Kind::finished && !c.text) {
            EXPECT_EQ(log.containing(QStringLiteral("LAN Sync push to Python Desk finished: declined")).size(), 1);
        }
    }
}

TEST(LANSyncExchange, PusherDeadlinesOnAManualClock)
{
    auto scheduler = std::make_shared<ManualLANSyncScheduler>();
    {
        PythonPeer silent({QStringLiteral("receive"), QStringLiteral("--mode"), QStringLiteral("silent")});
        LANSyncPusher pusher(ourDevice(), scheduler);
        pusher.push(snapshot(), peerAt(silent.port()));
        settle();
        scheduler->advance(14'999ms);
        settle();
        EXPECT_EQ(pusher.phase().kind, Kind::connecting);
        scheduler->advance(1ms);
        ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::failed; }));
        EXPECT_EQ(pusher.phase().message, LANSyncError::timedOut().errorDescription());
        EXPECT_TRUE(silent.event(QStringLiteral("closed")));
    }
    {
        PythonPeer mute({QStringLiteral("receive"), QStringLiteral("--mode"), QStringLiteral("never-answer")});
        LANSyncPusher pusher(ourDevice(), scheduler);
        pusher.push(snapshot(), peerAt(mute.port()));
        ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::confirming; }));
        pusher.confirmCode();
        settle();
        scheduler->advance(309'999ms);
        settle();
        EXPECT_EQ(pusher.phase().kind, Kind::waiting);
        scheduler->advance(1ms);
        ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::failed; }));
        EXPECT_EQ(pusher.phase().message, LANSyncError::timedOut().errorDescription());
    }
}

TEST(LANSyncExchange, CancelledPushLeavesNothingInTheNextOne)
{
    LogCapture log(QStringLiteral("LANSync"));
    PythonPeer first({QStringLiteral("receive"), QStringLiteral("--mode"), QStringLiteral("never-answer")});
    PythonPeer second({QStringLiteral("receive"), QStringLiteral("--mode"), QStringLiteral("never-answer")});
    const LANSyncPeer samePeer = peerAt(first.port());
    LANSyncPusher pusher(ourDevice(), std::make_shared<ManualLANSyncScheduler>());
    pusher.push(snapshot(), samePeer);
    const QString oldCode = first.event(QStringLiteral("code"))->value(QStringLiteral("code")).toString();
    pusher.cancel();
    EXPECT_EQ(pusher.phase(), LANSyncPusher::Phase{});
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync push cancelled")).size(), 1);
    pusher.cancel();
    pusher.reset();
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync push cancelled")).size(), 1);

    // The same peer again (its listener took a second connection's place) and at once.
    LANSyncPeer again = samePeer;
    again.endpoint.port = second.port();
    again.id = samePeer.id;
    pusher.push(snapshot(), again);
    const QString newCode = second.event(QStringLiteral("code"))->value(QStringLiteral("code")).toString();
    ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::confirming; }));
    settle();
    EXPECT_EQ(pusher.phase().code, newCode);
    EXPECT_NE(newCode, oldCode);
    EXPECT_TRUE(first.event(QStringLiteral("closed")));
    EXPECT_EQ(pusher.phase().kind, Kind::confirming);
    pusher.push(snapshot(), samePeer); // ignored while active
    EXPECT_EQ(pusher.phase().code, newCode);
}

TEST(LANSyncExchange, IndependentSenderReachesOurReceiver)
{
    LogCapture log;
    Receiving side;
    QTemporaryFile file;
    PythonPeer python(side.send(QStringLiteral("normal"), offerFile(file)));
    const QString code = python.event(QStringLiteral("code"))->value(QStringLiteral("code")).toString();
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    EXPECT_EQ(side.receiver.pendingOffer()->verificationCode, code);
    EXPECT_EQ(side.receiver.pendingOffer()->sender.name, QStringLiteral("Python Desk"));
    EXPECT_TRUE(side.applied.isEmpty());

    side.receiver.accept();
    EXPECT_FALSE(side.receiver.pendingOffer());
    ASSERT_TRUE(python.event(QStringLiteral("ready")));
    const auto result = python.event(QStringLiteral("result"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value(QStringLiteral("outcome")).toString(), QStringLiteral("accepted"));
    ASSERT_EQ(side.applied.size(), 1);
    EXPECT_EQ(side.applied[0].spaceName, QStringLiteral("Warehouse"));
    EXPECT_EQ(side.applied[0].entries[0].data, QByteArray("hello"));
    ASSERT_TRUE(side.receiver.lastReceipt());
    EXPECT_EQ(side.receiver.lastReceipt()->sender.name, QStringLiteral("Python Desk"));
    EXPECT_EQ(log.containing(QStringLiteral("resolved: accepted")).size(), 1);
    ASSERT_TRUE(waitLong([&] { return side.receiver.sessionCount() == 0; }));
}

TEST(LANSyncExchange, ReceiverAgainstHostileSenders)
{
    const struct {
        const char* mode;
        const char* logged;
    } cases[] = {
        {"version1", "LAN Sync offer from Python Desk uses protocol 1; this build speaks 2"},
        {"oversize", "LAN Sync session ended: The other device sent more than LAN Sync accepts."},
        {"badcommit", "LAN Sync session ended: The other device sent something unexpected (public key)."},
        {"zerokey", "LAN Sync session ended: The other device sent something unexpected (public key)."},
        {"hangup", "resolved: withdrawn"},
        {"stray", "resolved: withdrawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        LogCapture log(QStringLiteral("LANSync"));
        Receiving side;
        PythonPeer python(side.send(QString::fromLatin1(c.mode)));
        if (QByteArray(c.mode) == "version1") {
            EXPECT_EQ(python.event(QStringLiteral("hello"))->value(QStringLiteral("protocolVersion")).toInt(), 2);
        }
        ASSERT_TRUE(python.event(QByteArray(c.mode) == "hangup" ? QStringLiteral("hung-up") : QStringLiteral("closed")));
        ASSERT_TRUE(waitLong([&] { return !log.containing(QString::fromLatin1(c.logged)).isEmpty(); })) << c.logged;
        EXPECT_FALSE(side.receiver.pendingOffer());
        EXPECT_FALSE(python.saw(QStringLiteral("result")));
        EXPECT_TRUE(side.applied.isEmpty());
        EXPECT_TRUE(waitLong([&] { return side.receiver.sessionCount() == 0; }));
        EXPECT_EQ(side.receiver.lastError(), std::nullopt);
    }
}

TEST(LANSyncExchange, ReceiverReadsOneByteAtATimeAndRefusesATamperedOffer)
{
    QTemporaryFile file;
    const QString offer = offerFile(file);
    {
        Receiving side;
        PythonPeer slow(side.send(QStringLiteral("bytewise"), offer));
        ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
        side.receiver.accept();
        EXPECT_EQ(slow.event(QStringLiteral("result"))->value(QStringLiteral("outcome")).toString(), QStringLiteral("accepted"));
        EXPECT_EQ(side.applied.size(), 1);
    }
    {
        LogCapture log(QStringLiteral("LANSync"));
        Receiving side;
        PythonPeer tamper(side.send(QStringLiteral("tamper"), offer));
        ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
        side.receiver.accept();
        ASSERT_TRUE(tamper.event(QStringLiteral("closed")));
        EXPECT_TRUE(waitLong([&] {
            return !log.containing(QStringLiteral("LAN Sync session ended: The other device sent something unexpected (sealed frame).")).isEmpty();
        }));
        EXPECT_TRUE(side.applied.isEmpty());
        EXPECT_FALSE(side.receiver.lastReceipt());
    }
}

TEST(LANSyncExchange, ReceiverDeadlinesBusyAndFailedApply)
{
    QTemporaryFile file;
    const QString offer = offerFile(file);
    Receiving side;

    // A silent connection ends after 15 s.
    PythonPeer silent(side.send(QStringLiteral("silent")));
    ASSERT_TRUE(waitLong([&] { return side.receiver.sessionCount() == 1; }));
    side.scheduler->advance(14'999ms);
    settle();
    EXPECT_EQ(side.receiver.sessionCount(), 1u);
    side.scheduler->advance(1ms);
    EXPECT_TRUE(silent.event(QStringLiteral("closed")));

    // Two senders: the second is answered busy; the first stays shown.
    PythonPeer first(side.send(QStringLiteral("normal"), offer));
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    const QUuid shown = side.receiver.pendingOffer()->id;
    PythonPeer second(side.send(QStringLiteral("normal"), offer));
    const auto busy = second.event(QStringLiteral("result"));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->value(QStringLiteral("outcome")).toString(), QStringLiteral("busy"));
    EXPECT_EQ(busy->value(QStringLiteral("message")).toString(), QStringLiteral("Front Desk is already showing another device's offer."));
    EXPECT_EQ(side.receiver.pendingOffer()->id, shown);

    // Nobody answers for 300 s.
    side.scheduler->advance(299'999ms);
    settle();
    EXPECT_TRUE(side.receiver.pendingOffer());
    side.scheduler->advance(1ms);
    const auto late = first.event(QStringLiteral("result"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->value(QStringLiteral("outcome")).toString(), QStringLiteral("declined"));
    EXPECT_EQ(late->value(QStringLiteral("message")).toString(), QStringLiteral("No one answered on Front Desk."));
    EXPECT_FALSE(side.receiver.pendingOffer());

    // An apply that fails goes back as "failed" with its sentence; no receipt.
    nimbra::ErrorInfo failure;
    failure.typeName = QStringLiteral("Test.Failure");
    failure.localizedDescription = QStringLiteral("The configuration could not be saved.");
    failure.safeLogText = failure.localizedDescription;
    side.applyFailure = failure;
    PythonPeer third(side.send(QStringLiteral("normal"), offer));
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    side.receiver.accept();
    const auto failed = third.event(QStringLiteral("result"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    EXPECT_TRUE(failed->value(QStringLiteral("message")).toString().startsWith(QStringLiteral("The configuration could not be saved.")));
    EXPECT_FALSE(side.receiver.lastReceipt());

    // Declining answers "declined" without a message.
    side.applyFailure.reset();
    PythonPeer fourth(side.send(QStringLiteral("normal"), offer));
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    side.receiver.decline();
    const auto declined = fourth.event(QStringLiteral("result"));
    EXPECT_EQ(declined->value(QStringLiteral("outcome")).toString(), QStringLiteral("declined"));
    EXPECT_TRUE(declined->value(QStringLiteral("message")).isNull());
}

TEST(LANSyncExchange, ReceiverKeepsAtMostFourUndecidedSessions)
{
    Receiving side;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 5; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, *side.receiver.port());
        if (i < 4) {
            ASSERT_TRUE(waitLong([&] { return side.receiver.sessionCount() == std::size_t(i + 1); }));
        }
    }
    EXPECT_TRUE(waitLong([&] { return sockets[4]->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(sockets[0]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(side.receiver.sessionCount(), 4u);
    side.receiver.stop();
    EXPECT_TRUE(waitLong([&] { return sockets[0]->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(side.receiver.sessionCount(), 0u);
}

TEST(LANSyncExchange, OursToOursAndRelaysInTheMiddle)
{
    QTemporaryFile file;
    {
        Receiving side;
        LANSyncPusher pusher(ourDevice(), side.scheduler);
        pusher.push(snapshot(), peerAt(*side.receiver.port(), QStringLiteral("Front Desk")));
        ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer() && pusher.phase().kind == Kind::confirming; }));
        EXPECT_EQ(side.receiver.pendingOffer()->verificationCode, pusher.phase().code);
        side.receiver.accept();
        settle();
        EXPECT_TRUE(side.applied.isEmpty());
        pusher.confirmCode();
        ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::finished; }));
        EXPECT_EQ(pusher.phase().outcome, LANSyncOutcome::accepted);
        ASSERT_EQ(side.applied.size(), 1);
        EXPECT_EQ(side.applied[0].entries, snapshot().entries);
    }
    {
        // One flipped bit in the sealed Ready: nothing opens, nothing is applied.
        Receiving side;
        PythonPeer relay({QStringLiteral("relay"), QStringLiteral("--port"), QString::number(*side.receiver.port()),
                          QStringLiteral("--mode"), QStringLiteral("bitflip")});
        LANSyncPusher pusher(ourDevice(), side.scheduler);
        pusher.push(snapshot(), peerAt(relay.port()));
        ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer() && pusher.phase().kind == Kind::confirming; }));
        pusher.confirmCode();
        side.receiver.accept();
        ASSERT_TRUE(waitLong([&] { return pusher.phase().kind == Kind::failed; }));
        EXPECT_EQ(pusher.phase().message, LANSyncError::malformed(QStringLiteral("sealed frame")).errorDescription());
        EXPECT_TRUE(side.applied.isEmpty());
    }
    {
        // A device in the middle with keys of its own: the two screens show different codes.
        Receiving side;
        PythonPeer relay({QStringLiteral("relay"), QStringLiteral("--port"), QString::number(*side.receiver.port()),
                          QStringLiteral("--mode"), QStringLiteral("keyswap")});
        LANSyncPusher pusher(ourDevice(), side.scheduler);
        pusher.push(snapshot(), peerAt(relay.port()));
        const auto codes = relay.event(QStringLiteral("codes"));
        ASSERT_TRUE(codes);
        ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer() && pusher.phase().kind == Kind::confirming; }));
        EXPECT_EQ(pusher.phase().code, codes->value(QStringLiteral("sender")).toString());
        EXPECT_EQ(side.receiver.pendingOffer()->verificationCode, codes->value(QStringLiteral("receiver")).toString());
        EXPECT_NE(pusher.phase().code, side.receiver.pendingOffer()->verificationCode);
        pusher.cancel();
        side.receiver.decline();
    }
}

TEST(LANSyncExchange, ReceiverLifecycleLongNamesAndALostAcceptedAnswer)
{
    LogCapture log(QStringLiteral("LANSync"));
    Receiving side;
    const auto port = side.receiver.port();
    side.receiver.start();
    EXPECT_EQ(side.receiver.port(), port);
    EXPECT_TRUE(side.receiver.isListening());

    // The sender hangs up while the configuration is being applied: the configuration is in
    // place, so the lost "accepted" is a network failure, not a failed apply.
    QTemporaryFile file;
    const QString offer = offerFile(file);
    side.slowApply = true;
    PythonPeer gone(side.send(QStringLiteral("hangup-after-offer"), offer)
                    + QStringList{QStringLiteral("--space-name"), QString(300, QLatin1Char('N'))});
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    side.receiver.accept();
    ASSERT_TRUE(gone.event(QStringLiteral("hung-up")));
    ASSERT_TRUE(waitLong([&] { return side.receiver.sessionCount() == 0; }));
    ASSERT_EQ(side.applied.size(), 1);
    EXPECT_EQ(side.applied[0].spaceName, QString(256, QLatin1Char('N')));
    EXPECT_TRUE(side.receiver.lastReceipt());
    EXPECT_EQ(log.containing(QStringLiteral("LAN Sync session ended: ")).size(), 1);
    EXPECT_TRUE(log.containing(QStringLiteral("could not be applied")).isEmpty());

    // Stopping withdraws the offer being shown; the sender gets no answer.
    side.slowApply = false;
    PythonPeer waiting(side.send(QStringLiteral("normal"), offer));
    ASSERT_TRUE(waitLong([&] { return side.receiver.pendingOffer().has_value(); }));
    side.receiver.stop();
    EXPECT_FALSE(side.receiver.pendingOffer());
    EXPECT_FALSE(side.receiver.isListening());
    EXPECT_EQ(side.receiver.port(), std::nullopt);
    ASSERT_TRUE(waiting.event(QStringLiteral("closed")));
    EXPECT_FALSE(waiting.saw(QStringLiteral("result")));
    EXPECT_EQ(log.containing(QStringLiteral("resolved: withdrawn")).size(), 1);
    EXPECT_EQ(side.applied.size(), 1);
}
