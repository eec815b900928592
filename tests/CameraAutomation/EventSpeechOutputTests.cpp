#include "CameraAutomation/EventSpeechOutput.h"

#include "FakeActionSupport.h"
#include "Support/TestEnvironment.h"

#include <QCoreApplication>

#include <thread>

#include <gtest/gtest.h>

using namespace orlentis;
using test::FakeSynthesizer;

namespace {

const QString kQueueFull = QStringLiteral("The speech queue is full or the announcement is too long.");

// One speech output over a fake synthesizer, a manual schedule and an audio session of its own.
struct SpeechFixture {
    test::ManualSchedule schedule;
    test::FakeAudio audio;
    FakeSynthesizer* synthesizer = nullptr;
    // Each announcement's ending, in the order they end; "ok", "cancelled" or the sentence.
    // Declared before the output, whose destruction ends what is still queued.
    QStringList endings;
    EventSpeechOutput output{[this] {
                                 auto made = std::make_unique<FakeSynthesizer>();
                                 synthesizer = made.get();
                                 return made;
                             },
                             audio.coordinator, schedule.function()};

    void speak(const QString& text, std::stop_token stop = {}, const QString& voice = {})
    {
        output.speak(text, voice, 0.5, stop, [this](EventSpeechOutput::Outcome outcome) {
            endings.append(outcome ? QStringLiteral("ok") : outcome.error().isCancellation() ? QStringLiteral("cancelled")
                                                                                               : outcome.error().message());
        });
    }
    QStringList spokenTexts() const
    {
        QStringList texts;
        if (synthesizer)
            for (const auto& utterance : synthesizer->spoken)
                texts.append(utterance.text);
        return texts;
    }
    // Ends the current utterance and lets the queued report arrive.
    void end(EventSpeechSynthesizer::Ending ending = EventSpeechSynthesizer::Ending::finished)
    {
        synthesizer->end(ending);
        QCoreApplication::processEvents();
    }
    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace

TEST(EventSpeechOutput, SpeaksInOrderUnderOneLease)
{
    SpeechFixture f;
    f.speak(QStringLiteral("one"));
    f.speak(QStringLiteral("two"));
    f.speak(QStringLiteral("three"));
    EXPECT_EQ(f.spokenTexts(), QStringList{QStringLiteral("one")});
    EXPECT_EQ(f.output.waitingCount(), 2);
    EXPECT_EQ(f.audio.coordinator->ownerCount(), 1u);
    EXPECT_EQ(f.synthesizer->spoken[0].volume, 0.5);
    EXPECT_EQ(f.schedule.pendingDelays(), QList<std::chrono::nanoseconds>{std::chrono::seconds(300)});

    f.end();
    f.end();
    EXPECT_EQ(f.audio.coordinator->ownerCount(), 1u) << "the lease lasts the busy period";
    f.end();
    EXPECT_EQ(f.spokenTexts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(f.endings, (QStringList{QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("ok")}));
    EXPECT_FALSE(f.output.holdsLease());
    EXPECT_EQ(f.audio.coordinator->ownerCount(), 0u);
    EXPECT_TRUE(f.schedule.pendingDelays().isEmpty()) << "every watchdog was cancelled";

    // A report for an utterance that is no longer active changes nothing.
    f.speak(QStringLiteral("four"));
    f.synthesizer->ended(f.synthesizer->spoken[0].token, EventSpeechSynthesizer::Ending::finished);
    f.settle();
    EXPECT_TRUE(f.output.isSpeaking());
    EXPECT_EQ(f.endings.size(), 3);
}

TEST(EventSpeechOutput, RefusesLongTextsAFullQueueAndUnknownVoices)
{
    SpeechFixture f;
    f.speak(QString(8'193, u'a'), {}, QStringLiteral("nobody"));
    EXPECT_EQ(f.endings, QStringList{kQueueFull}) << "length is checked before the voice";
    f.speak(QString(8'190, u'a') + QStringLiteral("é")); // exactly 8,192 UTF-8 bytes
    EXPECT_EQ(f.endings.size(), 1);
    f.speak(QStringLiteral("hello"), {}, QStringLiteral("nobody"));
    EXPECT_EQ(f.endings.last(), QStringLiteral("The selected voice is unavailable on this device."));
    EXPECT_EQ(f.output.waitingCount(), 0) << "nothing was queued for the unknown voice";
    f.speak(QStringLiteral("known"), {}, QStringLiteral("fake:en_US:one"));

    // The active one does not count against the 16 waiting.
    for (int i = f.output.waitingCount(); i < EventSpeechOutput::kWaitingLimit; ++i)
        f.speak(QStringLiteral("w%1").arg(i));
    EXPECT_EQ(f.output.waitingCount(), 16);
    const qsizetype endedBefore = f.endings.size();
    f.speak(QStringLiteral("seventeenth"));
    EXPECT_EQ(f.endings.size(), endedBefore + 1);
    EXPECT_EQ(f.endings.last(), kQueueFull);
    EXPECT_EQ(f.output.waitingCount(), 16);

    EXPECT_EQ(f.synthesizer->spoken[0].text.toUtf8().size(), 8'192);
    f.end();
    EXPECT_EQ(f.synthesizer->spoken[1].voiceIdentifier, QStringLiteral("fake:en_US:one"));
    EXPECT_EQ(f.synthesizer->spoken[0].voiceIdentifier, QString()) << "an empty identifier keeps the default voice";
}

// The synthesizer may know its voices only later (the helper lists them in seconds): an
// announcement with a voice keeps its place meanwhile, holding those queued after it, and is
// refused or spoken once the answer comes; nothing waits on the main thread.
TEST(EventSpeechOutput, AVoiceLookedUpLaterKeepsTheAnnouncementsOrder)
{
    SpeechFixture f;
    f.speak(QStringLiteral("first"));
    f.synthesizer->answersLater = true;
    std::stop_source stopped;
    f.speak(QStringLiteral("named"), {}, QStringLiteral("fake:en_US:one"));
    f.speak(QStringLiteral("after"));
    f.speak(QStringLiteral("unknown"), {}, QStringLiteral("nobody"));
    f.speak(QStringLiteral("last"));
    EXPECT_TRUE(f.endings.isEmpty()) << "no refusal before the voices are known";
    EXPECT_EQ(f.output.waitingCount(), 4);
    f.end();
    EXPECT_EQ(f.spokenTexts(), QStringList{QStringLiteral("first")}) << "the next waits for its voice";
    EXPECT_FALSE(f.output.isSpeaking());

    f.synthesizer->answerLookups();
    EXPECT_EQ(f.endings, (QStringList{QStringLiteral("ok"), QStringLiteral("The selected voice is unavailable on this device.")}));
    EXPECT_EQ(f.spokenTexts().last(), QStringLiteral("named"));
    f.end();
    f.end();
    f.end();
    EXPECT_EQ(f.spokenTexts(), (QStringList{QStringLiteral("first"), QStringLiteral("named"), QStringLiteral("after"),
                                            QStringLiteral("last")}));
    EXPECT_FALSE(f.output.holdsLease());

    // One stopped while its voice is looked up lets the rest go on; its late answer changes nothing.
    f.speak(QStringLiteral("waits"), stopped.get_token(), QStringLiteral("fake:en_US:one"));
    f.speak(QStringLiteral("goes on"));
    stopped.request_stop();
    f.settle();
    EXPECT_EQ(f.endings.last(), QStringLiteral("cancelled"));
    EXPECT_EQ(f.spokenTexts().last(), QStringLiteral("goes on"));
    f.synthesizer->answerLookups();
    EXPECT_EQ(f.spokenTexts().size(), 5);
    f.end();
    EXPECT_EQ(f.endings.last(), QStringLiteral("ok"));
}

TEST(EventSpeechOutput, StoppingARunRemovesOnlyItsAnnouncement)
{
    SpeechFixture f;
    std::stop_source first, second, third;
    f.speak(QStringLiteral("one"), first.get_token());
    f.speak(QStringLiteral("two"), second.get_token());
    f.speak(QStringLiteral("three"), third.get_token());

    second.request_stop(); // waiting: removed, the active one keeps playing
    f.settle();
    EXPECT_EQ(f.endings, QStringList{QStringLiteral("cancelled")});
    EXPECT_EQ(f.synthesizer->stops, 0);
    EXPECT_EQ(f.output.waitingCount(), 1);

    first.request_stop(); // active: silenced at once, the next starts
    f.settle();
    EXPECT_EQ(f.endings, (QStringList{QStringLiteral("cancelled"), QStringLiteral("cancelled")}));
    EXPECT_EQ(f.synthesizer->stops, 1);
    EXPECT_EQ(f.spokenTexts(), (QStringList{QStringLiteral("one"), QStringLiteral("three")}));

    // A stop requested on another thread reaches the main thread too.
    std::thread([&] { third.request_stop(); }).join();
    EXPECT_TRUE(test::waitUntil([&] { return f.endings.size() == 3; }));
    EXPECT_FALSE(f.output.holdsLease());

    std::stop_source already;
    already.request_stop();
    f.speak(QStringLiteral("late"), already.get_token());
    EXPECT_EQ(f.endings.last(), QStringLiteral("cancelled"));
    EXPECT_EQ(f.spokenTexts().size(), 2);
}

TEST(EventSpeechOutput, TheTimeLimitAndEngineFailuresEndOnlyTheActiveAnnouncement)
{
    SpeechFixture f;
    f.speak(QStringLiteral("stuck"));
    f.speak(QStringLiteral("next"));
    EXPECT_EQ(f.schedule.fireAll(), 1); // 300 s pass
    EXPECT_EQ(f.endings, QStringList{QStringLiteral("cancelled")});
    EXPECT_EQ(f.synthesizer->stops, 1);
    EXPECT_EQ(f.spokenTexts().last(), QStringLiteral("next"));

    f.speak(QStringLiteral("after"));
    f.end(EventSpeechSynthesizer::Ending::failed);
    EXPECT_EQ(f.endings.last(), QStringLiteral("The announcement could not be played."));
    f.end(EventSpeechSynthesizer::Ending::cancelled);
    EXPECT_EQ(f.endings.last(), QStringLiteral("cancelled"));
    EXPECT_EQ(f.endings.size(), 3);
    EXPECT_FALSE(f.output.holdsLease());
}

TEST(EventSpeechOutput, AnAudioSuspensionStopsEverything)
{
    SpeechFixture f;
    f.speak(QStringLiteral("one"));
    f.speak(QStringLiteral("two"));
    f.speak(QStringLiteral("three"));
    f.audio.suspend();
    EXPECT_TRUE(test::waitUntil([&] { return f.endings.size() == 3; }));
    EXPECT_EQ(f.endings, QStringList(3, QStringLiteral("cancelled")));
    EXPECT_FALSE(f.output.holdsLease());
    EXPECT_EQ(f.spokenTexts(), QStringList{QStringLiteral("one")});

    // Until the user resumes audio, a new announcement ends without being spoken.
    f.speak(QStringLiteral("blocked"));
    EXPECT_EQ(f.endings.last(), QStringLiteral("cancelled"));
    EXPECT_EQ(f.spokenTexts().size(), 1);
    EXPECT_FALSE(f.output.holdsLease());

    f.audio.coordinator->resumePlaybackByUser();
    f.speak(QStringLiteral("again"));
    EXPECT_TRUE(f.output.holdsLease()) << "a new lease for the next busy period";
    EXPECT_EQ(f.spokenTexts().last(), QStringLiteral("again"));
}

TEST(EventSpeechOutput, StopAllEndsWaitingThenActive)
{
    SpeechFixture f;
    QStringList order;
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        f.output.speak(text, {}, 1.0, {}, [&order, text](EventSpeechOutput::Outcome outcome) {
            EXPECT_TRUE(!outcome && outcome.error().isCancellation());
            order.append(text);
        });
    f.output.stopAll();
    EXPECT_EQ(order, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(f.synthesizer->stops, 1);
    EXPECT_FALSE(f.output.holdsLease());
    // The stopped utterance's late report is ignored.
    f.synthesizer->ended(f.synthesizer->spoken[0].token, EventSpeechSynthesizer::Ending::cancelled);
    f.settle();
    EXPECT_EQ(order.size(), 3);
}

// A speech service that did not answer, at the engine's start or while listing the voices, ends
// the announcement with a sentence that says so; the next one is spoken.
TEST(EventSpeechOutput, AnUnansweringSpeechServiceIsNamed)
{
    const QString unanswered = QStringLiteral("The speech service did not answer, so the announcement was not spoken.");
    SpeechFixture f;
    f.speak(QStringLiteral("one"));
    f.speak(QStringLiteral("two"));
    f.end(EventSpeechSynthesizer::Ending::unanswered);
    EXPECT_EQ(f.endings, QStringList{unanswered});
    EXPECT_EQ(f.spokenTexts().last(), QStringLiteral("two"));
    f.end();

    f.synthesizer->unlisted = true;
    f.speak(QStringLiteral("named at once"), {}, QStringLiteral("fake:en_US:one"));
    f.synthesizer->answersLater = true;
    f.speak(QStringLiteral("named later"), {}, QStringLiteral("fake:en_US:one"));
    f.synthesizer->answerLookups();
    EXPECT_EQ(f.endings, (QStringList{unanswered, QStringLiteral("ok"), unanswered, unanswered}));
    EXPECT_FALSE(f.output.holdsLease());
}
