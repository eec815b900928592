#include "CameraAutomation/SpeechVoiceList.h"

#include "CameraAutomation/EventSpeechOutput.h"
#include "CameraAutomation/SpeechProcessSynthesizer.h"

#include "FakeActionSupport.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <signal.h>

using namespace orlentis;

namespace {

// A stand-in for the speech helper: a script that counts its runs (one process id a line) and
// answers `--voices` with `answer` once the test creates the file "go" (at once when `waits` is
// false), exiting `code`. Asked to speak, it is ready at once and says all was spoken.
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
        script.write("#!/bin/sh\n[ \"$1\" = --voices ] || { read request; echo ready; echo finished; exit 0; }\n"
                     "echo $$ >> '" + folder + "/runs'\n");
        if (waits)
            script.write("while [ ! -e '" + folder + "/go' ]; do sleep 0.02; done\n");
        script.write("cat '" + folder + "/answer'\nexit " + QByteArray::number(code) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    void answer() { QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly); }
    int runs() const { return int(processes().size()); }
    QList<pid_t> processes() const
    {
        QList<pid_t> ids;
        QFile file(dir.filePath(QStringLiteral("runs")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    ids.append(pid_t(line.toInt()));
        return ids;
    }
    // Every run has ended (a killed one too).
    bool allEnded() const
    {
        const QList<pid_t> ids = processes();
        return std::all_of(ids.cbegin(), ids.cend(), [](pid_t id) { return ::kill(id, 0) != 0; });
    }
};

SpeechVoiceList::Listing listOnce(SpeechVoiceList& list)
{
    std::optional<SpeechVoiceList::Listing> listed;
    list.request(nullptr, [&](const SpeechVoiceList::Listing& listing) { listed = listing; });
    EXPECT_TRUE(test::waitUntil([&] { return listed.has_value(); }, 20000));
    return listed.value_or(SpeechVoiceList::Listing());
}

constexpr std::chrono::milliseconds kShortLimit{300};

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
    SpeechVoiceList failing(helper.write(SpeechVoiceList::encode(kVoices), false, 3));
    EXPECT_FALSE(listOnce(failing).has_value()) << "an exit code other than 0 is no list";
    EXPECT_FALSE(listOnce(failing).has_value());
    EXPECT_EQ(helper.runs(), 2);
    EXPECT_FALSE(failing.voices().has_value());

    SpeechVoiceList missing(helper.dir.filePath(QStringLiteral("absent")));
    EXPECT_FALSE(listOnce(missing).has_value());
}

// A listing that ends well but holds no voice line (the speech service was still starting, or
// only the libraries wrote) is no list either: it is tried again, never kept as no voices.
TEST(SpeechVoiceList, AListingWithoutAReadableVoiceIsTriedAgain)
{
    for (const QByteArray& answer : {QByteArray(), QByteArray("speech-dispatcher: connecting\n"), QByteArray("{}\n[1]\n"),
                                     QByteArray("{\"identifier\": \"\", \"name\": \"German\"}\nnot json\n")}) {
        SCOPED_TRACE(answer.toStdString());
        FakeHelper helper;
        SpeechVoiceList list(helper.write(answer, false));
        EXPECT_FALSE(listOnce(list).has_value());
        EXPECT_FALSE(list.voices().has_value());
        EXPECT_FALSE(listOnce(list).has_value());
        EXPECT_EQ(helper.runs(), 2) << "the second request ran the helper again";
    }
}

// A helper that never answers is ended at the time limit, its waiting requests get no list, and
// the next request starts it afresh.
TEST(SpeechVoiceList, AHelperThatNeverAnswersIsEndedAndTriedAgain)
{
    FakeHelper helper;
    SpeechVoiceList list(helper.write(SpeechVoiceList::encode(kVoices), true), nullptr, kShortLimit);
    EXPECT_FALSE(listOnce(list).has_value());
    EXPECT_FALSE(list.isListing());
    EXPECT_TRUE(test::waitUntil([&] { return helper.runs() == 1 && helper.allEnded(); }, 20000)) << "the helper was ended";
    EXPECT_FALSE(listOnce(list).has_value());
    EXPECT_TRUE(test::waitUntil([&] { return helper.runs() == 2 && helper.allEnded(); }, 20000));
}

// An announcement whose voice waits for a listing that times out is released with a sentence that
// names the speech service, and the announcement queued behind it is spoken.
TEST(SpeechVoiceList, AnAnnouncementHeldBehindAListingThatTimesOutIsReleased)
{
    FakeHelper helper;
    const QString program = helper.write(SpeechVoiceList::encode(kVoices), true);
    test::FakeAudio audio;
    QStringList endings;
    EventSpeechOutput output([&] { return std::make_unique<SpeechProcessSynthesizer>(program, nullptr, SpeechHelperLimits{.listing = kShortLimit}); },
                             audio.coordinator);
    const auto speak = [&](const QString& text, const QString& voice) {
        output.speak(text, voice, 1.0, {}, [&](EventSpeechOutput::Outcome outcome) {
            endings.append(outcome ? QStringLiteral("ok") : outcome.error().message());
        });
    };
    speak(QStringLiteral("Someone is at Porch."), kVoices[0].identifier);
    speak(QStringLiteral("Motion at Drive."), QString());
    EXPECT_TRUE(endings.isEmpty()) << "held while the voices are listed";
    ASSERT_TRUE(test::waitUntil([&] { return endings.size() == 2; }, 20000));
    EXPECT_EQ(endings, (QStringList{QStringLiteral("The speech service did not answer, so the announcement was not spoken."),
                                    QStringLiteral("ok")}));
    EXPECT_FALSE(output.holdsLease());
}
