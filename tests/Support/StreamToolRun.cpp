#include "Support/StreamToolRun.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orlentis::test {

StreamToolRun runStreamTool(const QStringList& arguments, const QStringList& secrets, int timeoutMs)
{
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/orlentis-stream"), arguments);
    StreamToolRun run;
    QByteArray errors;
    // Both pipes are drained while it runs: a chatty --verbose run must not block on a full pipe.
    const bool ended = waitUntil([&] {
        run.output += tool.readAllStandardOutput();
        errors += tool.readAllStandardError();
        return tool.state() == QProcess::NotRunning;
    }, timeoutMs);
    EXPECT_TRUE(ended) << "the tool did not end";
    if (!ended) {
        tool.kill();
        tool.waitForFinished();
    }
    run.output += tool.readAllStandardOutput();
    errors += tool.readAllStandardError();
    run.exitCode = ended && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromUtf8(errors);
    run.json = QJsonDocument::fromJson(run.output).object();

    static const QRegularExpression addressWithPath(QStringLiteral(R"(rtsps?://[^\s"/\\]+/[^\s"\\])"),
                                                    QRegularExpression::CaseInsensitiveOption);
    for (const QString& text : {QString::fromUtf8(run.output), run.errors}) {
        const auto address = addressWithPath.match(text);
        EXPECT_FALSE(address.hasMatch()) << "a stream path in the tool's output: " << address.captured().toStdString();
        for (const QString& secret : secrets + QStringList{QString::fromLatin1(kTestStreamPath)})
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in the tool's output:\n" << text.left(4000).toStdString();
    }
    return run;
}

} // namespace orlentis::test
