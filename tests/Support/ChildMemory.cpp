#include "Support/ChildMemory.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <gtest/gtest.h>

namespace orlentis::test {

std::optional<QString> memoryChildValue()
{
    const QString value = qEnvironmentVariable(kMemoryChildVariable);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void markMemoryStart()
{
    std::printf("memory start=%lld\n", static_cast<long long>(statusKiB("VmRSS")));
    std::fflush(stdout);
}

void markMemoryPeak()
{
    std::printf("memory peak=%lld\n", static_cast<long long>(statusKiB("VmHWM")));
    std::fflush(stdout);
}

ChildMemory runMemoryChild(const QString& testName, const QString& value)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMemoryChildVariable), value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    ChildMemory memory;
    const bool ended = waitUntil([&] {
        memory.output += child.readAllStandardOutput();
        return child.state() == QProcess::NotRunning;
    }, 120'000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    memory.output += child.readAllStandardOutput();
    EXPECT_TRUE(ended) << "the child did not end";
    EXPECT_EQ(child.exitCode(), 0) << memory.output.constData();
    // A filter that matched nothing there passes too: the case must have run.
    EXPECT_TRUE(memory.output.contains("[ RUN      ] ")) << "the child ran no case:\n" << memory.output.constData();
    for (const QByteArray& line : memory.output.split('\n')) {
        if (line.startsWith("memory start="))
            memory.startKiB = line.mid(13).toLongLong();
        else if (line.startsWith("memory peak="))
            memory.peakKiB = line.mid(12).toLongLong();
    }
    return memory;
}

} // namespace orlentis::test
