#include "Orlentis/CrashReporter.h"
#include "OrlentisAccounts/SupportArchive.h"

#include "Support/FakeServiceServer.h"
#include "Support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orlentis;

namespace {

QVariantMap infoWith(const QVariant& endpoint)
{
    QVariantMap info;
    if (endpoint.isValid())
        info.insert(QString::fromUtf16(CrashReporter::kEndpointInfoKey), endpoint);
    return info;
}

// Runs the child to its end while this process keeps serving (the fake endpoint lives here).
QProcess::ExitStatus runChild(const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SECRET_ENV"), QStringLiteral("env-secret-value"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ORLENTIS_CRASH_CHILD), arguments + QStringList{QStringLiteral("--token=arg-secret-value")});
    EXPECT_TRUE(child.waitForStarted());
    EXPECT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    if (exitCode)
        *exitCode = child.exitCode();
    return child.exitStatus();
}

} // namespace

TEST(CrashReporterTests, TheGatesStopAtTheFirstFailedCondition)
{
    const QVariant https(QStringLiteral("https://reports.example/api/1"));
    EXPECT_FALSE(CrashReporter::endpoint(false, infoWith(https)));
    for (const QVariant& value : {QVariant(), QVariant(42), QVariant(QStringLiteral("not a url at all:")),
                                  QVariant(QStringLiteral("http://reports.example/api/1")), QVariant(QStringLiteral("ftp://reports.example/")),
                                  QVariant(QStringLiteral("https:///path-only"))})
        EXPECT_FALSE(CrashReporter::endpoint(true, infoWith(value))) << value.toString().toStdString();
    EXPECT_EQ(CrashReporter::endpoint(true, infoWith(https)), QUrl(https.toString()));
}

TEST(CrashReporterTests, ACrashLeavesOnePrivateReportWithoutTheUsersData)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/reports");
    EXPECT_EQ(runChild({QStringLiteral("--folder"), folder, QStringLiteral("--crash-test")}), QProcess::CrashExit);
    const QStringList reports = CrashReporter::pendingReports(folder);
    ASSERT_EQ(reports.size(), 1);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(reports.front()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile file(reports.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();
    for (const char* expected : {"version: 9.8.7\n", "channel: test-channel\n", "signal: 11\n", "pc: 0x", "module: ", "CrashReportChild\n"})
        EXPECT_TRUE(report.contains(expected)) << expected;
    for (const QByteArray& secret : {QByteArray("arg-secret-value"), QByteArray("env-secret-value"), test::temporaryHome().toUtf8(),
                                     QDir::homePath().toUtf8(), QByteArray(ORLENTIS_SOURCE_DIR)})
        EXPECT_FALSE(report.contains(secret)) << secret.constData();
}

// A handler the process had before (a test's, naming the case that crashed) still runs, after the
// report; and an install after the process-wide state is forgotten reports into its own folder.
TEST(CrashReporterTests, TheReportGoesToTheLatestInstallsFolderAndTheCrashOnToTheHandlerBefore)
{
    const QString first = test::temporaryHome() + QStringLiteral("/first");
    const QString latest = test::temporaryHome() + QStringLiteral("/latest");
    int exitCode = -1;
    EXPECT_EQ(runChild({QStringLiteral("--folder"), first, QStringLiteral("--then-folder"), latest, QStringLiteral("--handler-before"),
                        QStringLiteral("--crash-test")},
                       &exitCode),
              QProcess::NormalExit);
    EXPECT_EQ(exitCode, 7) << "the handler installed before the reporter did not run";
    EXPECT_EQ(CrashReporter::pendingReports(latest).size(), 1);
    EXPECT_EQ(CrashReporter::pendingReports(first).size(), 0);
}

// The application's start keeps reports although no address to send them to is built in, and the
// support archive packs them.
TEST(CrashReporterTests, TheApplicationsStartKeepsAReportWithoutAnAddressAndTheSupportArchiveHoldsIt)
{
    const QString data = test::temporaryHome() + QStringLiteral("/kept-data");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(ORLENTIS_CRASH_CHILD), {QStringLiteral("--start-and-crash")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QString folder = data + QStringLiteral("/Orlentis/CrashReports");
    const QStringList reports = SupportArchive::crashReportsIn(folder);
    ASSERT_EQ(reports.size(), 1) << "a report is kept after a crash";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    SupportArchive::Logs logs;
    logs.crashReports = reports;
    const auto archive = SupportArchive::create(QStringLiteral("Report"), LogTimeframe::allSaved, nimbra::Date::now(), logs);
    ASSERT_TRUE(archive) << archive.error().toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))"), archive->path});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(unzip.readAllStandardOutput()).contains(QStringLiteral("crash-reports/") + QFileInfo(reports.front()).fileName()));
    SupportArchive::remove(archive->path);
}

TEST(CrashReporterTests, TheNextStartPostsEachReportOnceOverHttpsOnly)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/reports");
    runChild({QStringLiteral("--folder"), folder, QStringLiteral("--crash-test")});
    ASSERT_EQ(CrashReporter::pendingReports(folder).size(), 1);

    // A plain http endpoint gets nothing, and the report stays.
    test::FakeServiceServer plain;
    runChild({QStringLiteral("--folder"), folder, QStringLiteral("--upload"), plain.baseURL().toString() + QStringLiteral("/crash")});
    EXPECT_TRUE(plain.requests().isEmpty());
    ASSERT_EQ(CrashReporter::pendingReports(folder).size(), 1);

    const auto certificate = test::TestCertificate::make(test::temporaryHome());
    ASSERT_TRUE(certificate);
    QFile ca(test::temporaryHome() + QStringLiteral("/cert.pem"));
    test::FakeServiceServer secure(certificate->serverConfiguration);
    const QStringList upload{QStringLiteral("--folder"), folder, QStringLiteral("--upload"),
                             secure.baseURL().toString() + QStringLiteral("/crash"), QStringLiteral("--ca"), ca.fileName()};
    EXPECT_EQ(runChild(upload), QProcess::NormalExit);
    ASSERT_EQ(secure.requests().size(), 1);
    const auto& request = secure.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/crash"));
    EXPECT_TRUE(request.body.contains("signal: 11"));
    EXPECT_FALSE(request.body.contains("arg-secret-value"));
    EXPECT_FALSE(request.body.contains("env-secret-value"));
    EXPECT_TRUE(CrashReporter::pendingReports(folder).isEmpty());

    runChild(upload);
    EXPECT_EQ(secure.requests().size(), 1);
}

TEST(CrashReporterTests, AtMostFiveReportsAreKept)
{
    const QString folder = test::temporaryHome() + QStringLiteral("/reports");
    QDir().mkpath(folder);
    for (int index = 0; index < 7; ++index) {
        QFile file(folder + QStringLiteral("/crash-%1-1.report").arg(1000 + index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("signal: 11\n");
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 + index), QFileDevice::FileModificationTime));
        file.close();
    }
    const QStringList kept = CrashReporter::pendingReports(folder);
    ASSERT_EQ(kept.size(), 5);
    EXPECT_TRUE(kept.front().endsWith(QStringLiteral("crash-1002-1.report")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
}
