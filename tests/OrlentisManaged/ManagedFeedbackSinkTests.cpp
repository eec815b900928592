#include "OrlentisManaged/ManagedFeedbackSink.h"

#include "Support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orlentis;

TEST(ManagedFeedbackSink, WritesPrivatelyOnlyWhatChanged)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/state/Orlentis/managed-feedback.json");
    const ManagedFeedbackSink sink(path);
    EXPECT_FALSE(sink.read());

    const QMap<QString, QString> feedback{{QStringLiteral("Room"), QStringLiteral("Lobby")},
                                          {QStringLiteral("LastConfigurationResult"), QStringLiteral("applied")}};
    ASSERT_TRUE(sink.write(feedback));
    EXPECT_EQ(sink.read(), feedback);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // An equal dictionary is not written again.
    const ino_t inode = [&] { struct stat s {}; ::stat(QFile::encodeName(path).constData(), &s); return s.st_ino; }();
    ASSERT_TRUE(sink.write(feedback));
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(after.st_ino, inode) << "an atomic rewrite would have replaced the file";

    // A stored value that is not text is replaced.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"Room":"Lobby","LastConfigurationResult":5})");
    file.close();
    EXPECT_FALSE(sink.read());
    ASSERT_TRUE(sink.write(feedback));
    EXPECT_EQ(sink.read(), feedback);
}
