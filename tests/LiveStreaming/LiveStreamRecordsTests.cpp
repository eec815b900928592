#include "LiveStreaming/LiveAudioFormat.h"
#include "LiveStreaming/LivePlaybackIssue.h"
#include "LiveStreaming/LiveStreamStatus.h"
#include "LiveStreaming/MediaTime.h"

#include <gtest/gtest.h>

using namespace orlentis;

TEST(LivePlaybackIssue, UserVisibleMessageJoinsItsLines)
{
    struct Case {
        std::optional<QString> detail;
        bool recovering;
        int attempt;
        QString expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("The camera closed the connection."), true, 2,
         QStringLiteral("Video stopped.\n\nThe camera closed the connection.\n\nRecovery is in progress. Attempt 2.")},
        {QString(), true, 0, QStringLiteral("Video stopped.\n\nRecovery is in progress.")},
        {std::nullopt, false, 3, QStringLiteral("Video stopped.")},
    };
    for (const Case& c : cases) {
        LivePlaybackIssue issue;
        issue.kind = LivePlaybackIssueKind::camera;
        issue.message = QStringLiteral("Video stopped.");
        issue.detail = c.detail;
        issue.isRecovering = c.recovering;
        issue.recoveryAttempt = c.attempt;
        EXPECT_EQ(issue.userVisibleMessage(), c.expected);
        EXPECT_EQ(issue.title(), QStringLiteral("Camera Issue"));
    }
}

TEST(LivePlaybackIssueKind, RawValuesAreExact)
{
    EXPECT_EQ(livePlaybackIssueKindFromRawValue(QStringLiteral("network")), LivePlaybackIssueKind::network);
    EXPECT_EQ(livePlaybackIssueKindFromRawValue(QStringLiteral("Network")), std::nullopt);
    EXPECT_EQ(livePlaybackIssueKindFromRawValue(QStringLiteral("audio")), LivePlaybackIssueKind::audio);
    EXPECT_EQ(title(LivePlaybackIssueKind::decoder), QStringLiteral("Decoder Issue"));
}

TEST(LiveAudioCodec, DescriptionEqualityAndRenderability)
{
    EXPECT_EQ(LiveAudioCodec::g726(32).description(), QStringLiteral("G.726-32"));
    EXPECT_EQ(LiveAudioCodec::unknown(QStringLiteral("OPUS")).description(), QStringLiteral("OPUS"));
    EXPECT_EQ(LiveAudioCodec::of(LiveAudioCodec::Kind::ulaw).description(), QStringLiteral("G.711 mu-law"));
    EXPECT_NE(LiveAudioCodec::hpcm(8000), LiveAudioCodec::hpcm(16000));
    EXPECT_EQ(LiveAudioCodec::l16(48000), LiveAudioCodec::l16(48000));

    LiveAudioFormat format;
    format.codec = LiveAudioCodec::of(LiveAudioCodec::Kind::g7221);
    EXPECT_FALSE(format.isRenderable());
    format.codec = LiveAudioCodec::l16(11025);
    EXPECT_TRUE(format.isRenderable());
    format.codec = LiveAudioCodec::g726(16);
    EXPECT_FALSE(format.isRenderable());
}

TEST(LiveStreamStatus, FailedComparesItsMessage)
{
    EXPECT_EQ(LiveStreamStatus::failed(QStringLiteral("x")), LiveStreamStatus::failed(QStringLiteral("x")));
    EXPECT_NE(LiveStreamStatus::failed(QStringLiteral("x")), LiveStreamStatus::failed(QStringLiteral("y")));
    EXPECT_NE(LiveStreamStatus::failed(QString()), LiveStreamStatus::stopped());
}

TEST(MediaTime, ConvertsWithoutOverflowAfterDaysOfTicks)
{
    // Thirty days of 90 kHz ticks into nanoseconds would overflow a 64-bit product.
    const MediaTime thirtyDays{90000LL * 86400 * 30, 90000};
    const MediaTime inNanoseconds = thirtyDays.convertedTo(1'000'000'000);
    EXPECT_EQ(inNanoseconds.value, 86400LL * 30 * 1'000'000'000);
    EXPECT_EQ((MediaTime{-1, 3}).convertedTo(2).value, -1); // rounds toward negative infinity
    EXPECT_FALSE(MediaTime::invalid().convertedTo(1000).isValid());
}
