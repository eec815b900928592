#include "OrlentisAccountUI/SignInCallbackRegistration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orlentis;

namespace {

const QString kScheme = QStringLiteral("com.tessmor.orlentis.auth");

void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray entry(const QByteArray& exec, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=Orlentis\nExec=" + exec
           + "\nMimeType=text/plain;x-scheme-handler/com.tessmor.orlentis.auth;\n" + extra;
}

} // namespace

TEST(SignInCallbackRegistration, CountsOnlyEntriesThatCanRunAndAreNotHidden)
{
    struct Case {
        const char* name;
        QByteArray user;   // the entry in the user's folder, if any
        QByteArray system; // the entry of the same name in the system's folder, if any
        bool registered;
    };
    const Case cases[] = {
        {"program on the PATH", {}, entry("true %u"), true},
        {"absolute program", {}, entry("/bin/true %u"), true},
        {"program after env and its assignments", {}, entry("env A=1 B=2 true %u"), true},
        {"program that is not there", {}, entry("orlentis-not-installed %u"), false},
        {"hidden", {}, entry("true %u", "Hidden=true\n"), false},
        {"TryExec that fails", {}, entry("true %u", "TryExec=/nonexistent/orlentis\n"), false},
        {"another scheme only", {}, "[Desktop Entry]\nType=Application\nExec=true\nMimeType=x-scheme-handler/other;\n", false},
        {"the user's entry hides the system's", entry("true %u", "Hidden=true\n"), entry("true %u"), false},
        {"the user's entry stands for a stale system one", entry("true %u"), entry("orlentis-not-installed"), true},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        SignInCallbackRegistration::Options options;
        options.scheme = kScheme;
        options.applicationFolders = {folder.filePath(QStringLiteral("user")), folder.filePath(QStringLiteral("system"))};
        if (!c.user.isEmpty())
            write(folder.filePath(QStringLiteral("user/com.tessmor.Orlentis.desktop")), c.user);
        if (!c.system.isEmpty())
            write(folder.filePath(QStringLiteral("system/com.tessmor.Orlentis.desktop")), c.system);
        EXPECT_EQ(SignInCallbackRegistration::isRegistered(options), c.registered) << c.name;
    }
}

TEST(SignInCallbackRegistration, ABuildThatIsNotInstalledRegistersItselfOnceWithAnEntryThatRunsIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A build folder with the characters an Exec line must quote.
    const QString build = folder.filePath(QStringLiteral("my \"builds\" $HOME 100% \\ `x`"));
    ASSERT_TRUE(QDir().mkpath(build));
    const QString program = build + QStringLiteral("/orlentis");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    SignInCallbackRegistration::Options options;
    options.scheme = kScheme;
    options.executable = program;
    options.userApplicationsFolder = folder.filePath(QStringLiteral("data/applications"));
    options.applicationFolders = {options.userApplicationsFolder, folder.filePath(QStringLiteral("system"))};
    options.updateDesktopDatabase = QStringLiteral("/nonexistent/update-desktop-database");
    write(folder.filePath(QStringLiteral("system/com.tessmor.Orlentis.desktop")), entry("orlentis-not-installed %u"));

    const auto first = SignInCallbackRegistration::ensure(options);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    EXPECT_EQ(*first, SignInCallbackRegistration::Outcome::registered);
    const QString written = QDir(options.userApplicationsFolder).filePath(SignInCallbackRegistration::kDesktopFileName);
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_EQ(QFile::permissions(written) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    EXPECT_EQ(SignInCallbackRegistration::ensure(options), SignInCallbackRegistration::Outcome::alreadyRegistered);

    // The desktop's own tools read the entry as one, running the program with the address.
    if (const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")); !validate.isEmpty()) {
        QProcess check;
        check.start(validate, {written});
        ASSERT_TRUE(check.waitForFinished(10000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData();
    }
    // The program moves away: the entry no longer counts, and the next build registers afresh.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_FALSE(SignInCallbackRegistration::isRegistered(options));
}

TEST(SignInCallbackRegistration, AFolderThatCannotBeWrittenGivesTheSentenceThatSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    write(folder.filePath(QStringLiteral("file")), "not a folder");
    SignInCallbackRegistration::Options options;
    options.scheme = kScheme;
    options.executable = QStringLiteral("/bin/true");
    options.userApplicationsFolder = folder.filePath(QStringLiteral("file/applications"));
    options.applicationFolders = {options.userApplicationsFolder};
    const auto result = SignInCallbackRegistration::ensure(options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().startsWith(
        QStringLiteral("Sign-in cannot finish: no application on this computer receives the sign-in from the browser")));
    EXPECT_TRUE(result.error().endsWith(QStringLiteral("Install Orlentis, then sign in again.")));
}
