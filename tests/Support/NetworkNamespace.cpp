#include "Support/NetworkNamespace.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace orlentis::test {

namespace {

// Set in the child's environment: the run that finds it is the one inside.
constexpr const char* kInsideVariable = "ORLENTIS_TEST_NETNS";

} // namespace

bool insideNetworkNamespace()
{
    return qEnvironmentVariableIsSet(kInsideVariable);
}

NamespaceRun runInsideNetworkNamespace(const QString& testFilter, NamespaceNetwork network,
                                       std::chrono::milliseconds timeout)
{
    if (qEnvironmentVariableIsSet(kInsideVariable))
        return NamespaceRun::here;
    QString setup = QStringLiteral("ip link set lo up");
    if (network == NamespaceNetwork::loopbackMulticast)
        setup += QStringLiteral(" && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo");
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-rn"), QStringLiteral("sh"), QStringLiteral("-c"),
                 setup + QStringLiteral(" && exec \"$0\" --gtest_filter=\"$1\""), QCoreApplication::applicationFilePath(),
                 testFilter});
    if (!child.waitForFinished(int(timeout.count()))) {
        ADD_FAILURE() << "the namespaced run did not finish";
        return NamespaceRun::done;
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitCode() != 0 && output.contains(QStringLiteral("unshare:")))
        return NamespaceRun::unavailable;
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matched nothing there passes too: the case must have run.
    EXPECT_TRUE(output.contains(QStringLiteral("[ RUN      ] "))) << "the namespaced run ran no case:\n"
                                                                << output.toStdString();
    return NamespaceRun::done;
}

} // namespace orlentis::test
