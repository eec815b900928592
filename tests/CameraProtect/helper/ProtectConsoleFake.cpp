// The console fake as a process of its own, for measuring the application as it ships against it
// (not a test ctest runs). Run with ORLENTIS_TEST_HOME naming the profile the application is then
// started on (HOME, and the XDG folders under it) and ORLENTIS_TEST_CASE_SECONDS=0:
//   ProtectConsoleFake <control file> <request log>
// It writes two systems of one console into that profile (an API key on 127.0.0.1, a local account
// on localhost), their cameras and a group of them that the application opens at launch, pins the
// console's certificate there, and serves the console and its RTSPS streams until told "quit".
// Each request is logged as "<ms> <method> <path> <key|account>". Lines appended to the control
// file: "down", "up", "disconnect <id>", "connect <id>", "nostream <id>", "stream <id>", "refuse <id>"
// (the document names a stream the RTSPS service answers 404 for), "serve <id>", "quit". The camera
// records are printed as "camera <name> <record id>".
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "CameraPersistence/CameraSnapshotStore.h"
#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/SpaceRegistry.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"

#include "CameraProtect/FakeProtectConsole.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

template <typename T>
T finished(const QFuture<T>& future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

// The console's RTSPS service: every camera's stream at /stream, one pipeline per client.
std::unique_ptr<QProcess> rtspsService(int port)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(ORLENTIS_SOURCE_DIR "/tests/Support/rtsp_test_camera.py"), QStringLiteral("--port"),
                    QString::number(port), QStringLiteral("--path"), QStringLiteral("/stream"), QStringLiteral("--audio"),
                    QStringLiteral("none"), QStringLiteral("--per-client"), QStringLiteral("--tls-cert"),
                    test::temporaryHome() + QStringLiteral("/console-a/cert.pem"), QStringLiteral("--tls-key"),
                    test::temporaryHome() + QStringLiteral("/console-a/key.pem")});
    return process;
}

int readyPort(QProcess& process)
{
    QByteArray output;
    int port = 0;
    test::waitUntil([&] {
        output += process.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("ready "))
                port = line.mid(6).trimmed().toInt();
        }
        return port != 0 || process.state() == QProcess::NotRunning;
    }, 20000);
    return port;
}

} // namespace

TEST(ProtectConsoleFake, ServesTheApplication)
{
    const QStringList arguments = QCoreApplication::arguments();
    const QString controlPath = arguments.value(arguments.size() - 2);
    const QString logPath = arguments.value(arguments.size() - 1);
    ASSERT_FALSE(controlPath.startsWith(u'-') || logPath.startsWith(u'-')) << "usage: ProtectConsoleFake <control> <log>";
    test::FakeProtectConsole console;
    ASSERT_TRUE(console.isValid());
    console.cameras.append(test::FakeProtectConsole::cameraDocument(QStringLiteral("cam3"), QStringLiteral("Gate")));
    auto rtsps = rtspsService(0);
    const int rtspsPort = readyPort(*rtsps);
    ASSERT_NE(rtspsPort, 0);
    console.rtspsPort = rtspsPort;

    // The profile.
    auto store = OfflineDefaultsStore::shared();
    SpaceRegistry registry(store, std::nullopt, QStringLiteral("local"));
    const SpaceStore space = registry.activeStore();
    UniFiProtectSystemCatalog systems(space);
    CameraCatalog cameras(space, &CameraSnapshotStore::shared());
    CameraGroupCatalog groups(space, &CameraSnapshotStore::groups());
    const QUuid keyID = QUuid::createUuid();
    const QUuid accountID = QUuid::createUuid();
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")})
        UniFiProtectCertificatePins::shared()->pin(host, console.port(), console.certificate->certificate);
    ASSERT_TRUE(finished(systems.upsert(UniFiProtectSystemRecord::make(keyID, QStringLiteral("Console Key"), QStringLiteral("127.0.0.1"),
                                                                      console.port(), {}, {}, QStringLiteral("key-1"), std::nullopt, {}, {}))));
    ASSERT_TRUE(finished(systems.upsert(UniFiProtectSystemRecord::make(accountID, QStringLiteral("Console Account"),
                                                                      QStringLiteral("localhost"), console.port(), QStringLiteral("admin"),
                                                                      QStringLiteral("secret"), std::nullopt, std::nullopt, {}, {}))));
    CameraGroupRecord group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Console");
    const QList<std::tuple<QString, QUuid, QString, QString>> chosen{
        {QStringLiteral("Key Porch"), keyID, QStringLiteral("cam1"), QStringLiteral("Porch")},
        {QStringLiteral("Key Garage"), keyID, QStringLiteral("cam2"), QStringLiteral("Garage")},
        {QStringLiteral("Key Gate"), keyID, QStringLiteral("cam3"), QStringLiteral("Gate")},
        {QStringLiteral("Account Porch"), accountID, QStringLiteral("cam1"), QStringLiteral("Porch")},
    };
    for (const auto& [name, systemID, cameraID, cameraName] : chosen) {
        UniFiProtectCameraReference reference;
        reference.systemID = systemID;
        reference.cameraID = cameraID;
        reference.cameraName = cameraName;
        reference.channelID = 0;
        reference.channelName = QStringLiteral("High");
        if (systemID == keyID)
            reference.streamURL = QStringLiteral("rtsps://127.0.0.1:%1/stream?enableSrtp").arg(rtspsPort);
        else
            reference.rtspAlias = QStringLiteral("stream");
        CameraRecord record;
        record.id = QUuid::createUuid();
        record.name = name;
        record.kind = CameraConnectionKind::uniFiProtect;
        record.uniFiProtect = reference;
        record.endpoint = reference.endpointString();
        ASSERT_TRUE(finished(cameras.upsert(record)));
        std::printf("camera %s %s\n", qPrintable(QString(name).replace(u' ', u'-')), qPrintable(record.id.toString(QUuid::WithoutBraces)));
        CameraGroupEntry entry;
        entry.cameraID = record.id;
        group.entries.append(entry);
    }
    ASSERT_TRUE(finished(groups.upsert(group)));
    ASSERT_TRUE(space.setSynchronously(std::optional<AutoStartTarget>(AutoStartTarget::group(group.id)), LibraryKeys::autoStartTarget(),
                                       SpaceTier::local));

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
    QElapsedTimer clock;
    clock.start();
    QSet<QString> withoutStream;
    QSet<QString> refused;
    console.override = [&](const test::CapturedRequest& request) -> std::optional<test::FakeAnswer> {
        const QByteArray path = request.target.split('?').value(0);
        log.write(QByteArray::number(clock.elapsed()) + ' ' + request.method + ' ' + path + ' '
                  + (request.header("X-API-KEY") ? "key" : "account") + '\n');
        log.flush();
        for (const QString& id : refused) {
            if (path == "/proxy/protect/integration/v1/cameras/" + id.toUtf8() + "/rtsps-stream")
                return test::FakeAnswer::json(
                    200, QStringLiteral(R"({"high":"rtsps://127.0.0.1:%1/refused?enableSrtp","medium":null,"low":null})")
                             .arg(rtspsPort)
                             .toUtf8());
        }
        for (const QString& id : withoutStream) {
            if (path == "/proxy/protect/integration/v1/cameras/" + id.toUtf8() + "/rtsps-stream")
                return test::FakeAnswer::json(200, R"({"high":null,"medium":null,"low":null})");
        }
        return std::nullopt;
    };
    std::printf("console %d rtsps %d\n", console.port(), rtspsPort);
    std::fflush(stdout);

    qint64 read = 0;
    for (;;) {
        test::waitUntil([] { return false; }, 200);
        QFile control(controlPath);
        if (!control.open(QIODevice::ReadOnly))
            continue;
        control.seek(read);
        const QByteArray added = control.readAll();
        const qsizetype end = added.lastIndexOf('\n');
        if (end < 0)
            continue;
        read += end + 1;
        for (const QByteArray& line : added.left(end).split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            const QByteArray command = words.value(0);
            const QString id = QString::fromUtf8(words.value(1));
            log.write(QByteArray::number(clock.elapsed()) + " # " + line.trimmed() + '\n');
            log.flush();
            if (command == "quit")
                return;
            if (command == "down") {
                console.server->stop();
                rtsps.reset();
            } else if (command == "up") {
                ASSERT_TRUE(console.server->start());
                rtsps = rtspsService(rtspsPort);
                ASSERT_EQ(readyPort(*rtsps), rtspsPort);
                log.write(QByteArray::number(clock.elapsed()) + " # serving\n");
                log.flush();
            } else if (command == "disconnect" || command == "connect") {
                for (auto& camera : console.cameras) {
                    if (camera.value(QStringLiteral("id")).toString() == id)
                        camera.insert(QStringLiteral("state"), command == "connect" ? QStringLiteral("CONNECTED") : QStringLiteral("DISCONNECTED"));
                }
            } else if (command == "nostream") {
                withoutStream.insert(id);
            } else if (command == "stream") {
                withoutStream.remove(id);
            } else if (command == "refuse") {
                refused.insert(id);
            } else if (command == "serve") {
                refused.remove(id);
            }
        }
    }
}
