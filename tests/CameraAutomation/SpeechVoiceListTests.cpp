#include "CameraAutomation/SpeechVoiceList.h"

#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orlentis;

namespace {

// A stand-in for the speech helper: a script that counts its runs and answers `--voices` with
// `answer` once the test creates the file "go" (at once when `waits` is false), exiting `code`.
struct FakeHelper {
    QTemporaryDir dir;

    QString write(const QByteArray& answer, bool waits, int code = 0)
    {
        QFile listed(dir.filePath(QStringLiteral("answer")));
        EXPECT_TRUE(listed.open(QIODevice::WriteOnly));
        listed.write(answer);
        listed.close();
        const QString path = dir.filePath(QStringLiteral("helper"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray folder = dir.path().toUtf8();
        script.write("#!/bin/sh\n[ \"$1\" = --voices ] || exit 9\necho run >> '" + folder + "/runs'\n");
        if (waits)
            script.write("while [ ! -e '" + folder + "/go' ]; do sleep 0.02; done\n");
        script.write("cat '" + folder + "/answer'\nexit " + QByteArray::number(code) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void answer() { QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly); }
    int runs() const
    {
        QFile file(dir.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
};

const QList<SpeechVoiceList::Voice> kVoices{
    {QStringLiteral("speechd:de_DE:German"), QStringLiteral("German"), QStringLiteral("de")},
    {QStringLiteral("speechd:en_US:English (America)"), QStringLiteral("English (America)"), QStringLiteral("en-US")},
    // What an engine calls its voices is its own: quotes, tabs and non-Latin names travel whole.
    {QStringLiteral("x:ja_JP:\"東京\"\t1"), QStringLiteral("\"東京\"\t1"), QStringLiteral("ja")},
};

} // namespace

// The helper lists; the application only waits. Whoever asks while it lists gets the one answer
// (a request whose context has gone gets nothing), and the session keeps the list: later requests
// answer at once without another run.
TEST(SpeechVoiceList, ListsInTheHelperOncePerSession)
{
    FakeHelper helper;
    // The speech libraries may write lines of their own before the helper's.
    SpeechVoiceList list(helper.write("speech-dispatcher: connecting\n" + SpeechVoiceList::encode(kVoices), true));
    std::optional<SpeechVoiceList::Listing> first;
    std::optional<SpeechVoiceList::Listing> second;
    bool goneCalled = false;
    list.request(nullptr, [&](const SpeechVoiceList::Listing& listing) { first = listing; });
    EXPECT_FALSE(first.has_value()) << "the request returns before the helper has answered";
    EXPECT_TRUE(list.isListing());
    {
        QObject gone;
        list.request(&gone, [&](const SpeechVoiceList::Listing&) { goneCalled = true; });
    }
    QObject context;
    list.request(&context, [&](const SpeechVoiceList::Listing& listing) { second = listing; });
    helper.answer();
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }, 20000));
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(**first, kVoices);
    EXPECT_EQ(*second, *first);
    EXPECT_FALSE(goneCalled);
    EXPECT_FALSE(list.isListing());

    std::optional<SpeechVoiceList::Listing> later;
    list.request(nullptr, [&](const SpeechVoiceList::Listing& listing) { later = listing; });
    ASSERT_TRUE(later.has_value()) << "a listed session answers before returning";
    EXPECT_EQ(*later, *first);
    EXPECT_EQ(helper.runs(), 1);
}

// A helper that fails, or is missing, gives no list; the next request tries again.
TEST(SpeechVoiceList, AFailedListingIsTriedAgain)
{
    FakeHelper helper;
    const auto listOnce = [](SpeechVoiceList& list) {
        std::optional<SpeechVoiceList::Listing> listed;
        list.request(nullptr, [&](const SpeechVoiceList::Listing& listing) { listed = listing; });
        EXPECT_TRUE(test::waitUntil([&] { return listed.has_value(); }, 20000));
        return listed.value_or(SpeechVoiceList::Listing());
    };
    SpeechVoiceList failing(helper.write(SpeechVoiceList::encode(kVoices), false, 3));
    EXPECT_FALSE(listOnce(failing).has_value()) << "an exit code other than 0 is no list";
    EXPECT_FALSE(listOnce(failing).has_value());
    EXPECT_EQ(helper.runs(), 2);
    EXPECT_FALSE(failing.voices().has_value());

    SpeechVoiceList missing(helper.dir.filePath(QStringLiteral("absent")));
    EXPECT_FALSE(listOnce(missing).has_value());
}
