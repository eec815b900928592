// orlentis-stream --rhombus-events against a fake Rhombus API over TLS.
#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orlentis::test::CapturedRequest;
using orlentis::test::FakeAnswer;
using orlentis::test::FakeServiceServer;
using orlentis::test::TestCertificate;

namespace {

struct ToolRun {
    int exitCode = -1;
    QList<QJsonObject> lines;
    QByteArray output;
    QByteArray errors;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orlentis-stream"), arguments);
    EXPECT_TRUE(orlentis::test::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000)) << "the tool did not end";
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished();
    }
    ToolRun run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.output = tool.readAllStandardOutput();
    run.errors = tool.readAllStandardError();
    for (const QByteArray& line : run.output.split('\n'))
        if (!line.trimmed().isEmpty())
            run.lines.append(QJsonDocument::fromJson(line).object());
    return run;
}

// A Rhombus organization with one camera ("dev-1") whose motion alert is open when polled.
struct FakeRhombus {
    QTemporaryDir folder;
    std::optional<TestCertificate> certificate = TestCertificate::make(folder.path());
    FakeServiceServer server{certificate->serverConfiguration};
    QString anchorPath = folder.filePath(QStringLiteral("anchor.pem"));

    FakeRhombus()
    {
        QFile anchor(anchorPath);
        if (anchor.open(QIODevice::WriteOnly))
            anchor.write(certificate->certificate.toPem());
        server.setHandler([](const CapturedRequest& request) {
            if (request.header("x-auth-apikey") != QByteArray("key-1"))
                return FakeAnswer::json(401, "{}");
            if (request.target == "/api/feature/getDeviceEventTypes")
                return FakeAnswer::json(200, R"({"eventTypes":["MOTION_HUMAN"]})");
            if (request.target == "/api/event/getPolicyAlertsV2") {
                const double now = double(QDateTime::currentMSecsSinceEpoch());
                const QJsonObject alert{{QStringLiteral("uuid"), QStringLiteral("al-1")},
                                        {QStringLiteral("deviceUuid"), QStringLiteral("dev-1")},
                                        {QStringLiteral("timestampMs"), now - 2000},
                                        {QStringLiteral("policyAlertTriggers"), QJsonArray{QStringLiteral("MOTION_HUMAN")}}};
                return FakeAnswer::json(
                    200, QJsonDocument(QJsonObject{{QStringLiteral("policyAlerts"), QJsonArray{alert}}}).toJson(QJsonDocument::Compact));
            }
            return FakeAnswer::json(200, "{}");
        });
    }
    QString apiURL() const
    {
        QUrl base = server.baseURL();
        base.setPath(QStringLiteral("/api"));
        return base.toString();
    }
};

} // namespace

// The verb prints the stream's statuses and the camera's events as JSON lines, and a summary
// whose status (and exit code) says whether the stream was up; a refused key fails.
TEST(RhombusEventsTool, PrintsTheEventsOfTheFakeOrganization)
{
    FakeRhombus rhombus;
    ASSERT_TRUE(rhombus.certificate.has_value());
    struct Case {
        const char* key;
        int exitCode;
        const char* status;
    };
    for (const Case& c : {Case{"key-1", 0, "ok"}, Case{"key-2", 1, "failed"}}) {
        SCOPED_TRACE(c.key);
        const ToolRun run = runTool({QStringLiteral("--rhombus-events"), QStringLiteral("dev-1"), QStringLiteral("--api-key"),
                                     QString::fromLatin1(c.key), QStringLiteral("--api-url"), rhombus.apiURL(),
                                     QStringLiteral("--ca"), rhombus.anchorPath, QStringLiteral("--seconds"), QStringLiteral("3")});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.constData() << run.errors.constData();
        ASSERT_FALSE(run.lines.isEmpty()) << run.errors.constData();
        const QJsonObject summary = run.lines.last().value(QStringLiteral("summary")).toObject();
        EXPECT_EQ(summary.value(QStringLiteral("status")).toString(), QString::fromLatin1(c.status)) << run.output.constData();
        EXPECT_FALSE(run.output.contains(c.key)) << "the key is never printed";
        EXPECT_FALSE(run.errors.contains(c.key)) << "the key is never logged";
        if (c.exitCode != 0)
            continue;
        QList<QJsonObject> events;
        for (const QJsonObject& line : run.lines)
            if (line.contains(QStringLiteral("event")))
                events.append(line.value(QStringLiteral("event")).toObject());
        ASSERT_FALSE(events.isEmpty()) << run.output.constData();
        EXPECT_FALSE(events.first().value(QStringLiteral("type")).toString().isEmpty()) << run.output.constData();
        EXPECT_EQ(events.first().value(QStringLiteral("state")).toString(), QStringLiteral("started"));
        EXPECT_EQ(summary.value(QStringLiteral("events")).toInt(), events.size());
    }
}
