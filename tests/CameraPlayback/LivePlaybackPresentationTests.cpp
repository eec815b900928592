#include "CameraPlayback/LivePlaybackPresentationMode.h"
#include "CameraPersistence/LibraryKeys.h"
#include "Platform/DefaultsDatabase.h"
#include "CameraPlayback/LivePlaybackViewModel.h"

#include "LivePlaybackTestDoubles.h"
#include "Support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orlentis;
using Mode = LivePlaybackPresentationMode;
using Kind = CameraConnectionKind;

TEST(LivePlaybackPresentationTests, BackgroundModeFollowsTheKindTheAudioSwitchAndPictureInPicture)
{
    struct Case {
        Kind kind;
        bool audio;
        bool backgroundAudio;
        bool pictureInPicture;
        Mode mode;
    };
    const Case cases[] = {
        {Kind::attached, true, true, true, Mode::suspended},
        {Kind::attached, true, false, false, Mode::suspended},
        {Kind::attached, false, true, true, Mode::pictureInPicture},
        {Kind::attached, false, true, false, Mode::suspended},
        {Kind::rhombus, true, true, true, Mode::suspended},
        {Kind::rhombus, false, false, true, Mode::pictureInPicture},
        {Kind::rhombus, false, true, false, Mode::suspended},
        {Kind::rtsp, true, true, true, Mode::backgroundAudio},
        {Kind::onvif, true, true, false, Mode::backgroundAudio},
        {Kind::uniFiProtect, true, false, true, Mode::suspended},
        {Kind::rtsp, false, true, true, Mode::pictureInPicture},
        {Kind::onvif, false, false, false, Mode::suspended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.kind).toStdString() << " audio=" << c.audio
                                        << " backgroundAudio=" << c.backgroundAudio << " pip=" << c.pictureInPicture);
        EXPECT_EQ(backgroundMode(c.audio, c.backgroundAudio, supportsBackgroundAudio(c.kind), c.pictureInPicture), c.mode);
    }
}

TEST(LivePlaybackPresentationTests, SuspendingTearsTheSessionDownAndReturningStartsAgain)
{
    test::PlaybackHarness harness;
    auto viewModel = harness.makeViewModel(Kind::attached);
    viewModel->setAudioPlaybackEnabled(true);
    auto session = harness.startStreaming(*viewModel);

    viewModel->setBackgrounded(true, true, true);
    EXPECT_EQ(viewModel->presentationMode(), Mode::suspended);
    EXPECT_EQ(viewModel->status(), LiveStreamStatus::stopped());
    EXPECT_TRUE(test::waitUntil([&] { return session->stops == 1; }));
    viewModel->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.sessions.size(), 1u);

    viewModel->setBackgrounded(false, true, false);
    EXPECT_EQ(viewModel->presentationMode(), Mode::foreground);
    ASSERT_TRUE(test::waitUntil([&] { return harness.sessions.size() == 2; }));
    EXPECT_EQ(viewModel->status().kind, LiveStreamStatus::Kind::connecting);
}

TEST(LivePlaybackPresentationTests, SwitchingAudioOffInTheBackgroundChoosesTheModeAgain)
{
    test::PlaybackHarness harness;
    auto viewModel = harness.makeViewModel(Kind::rtsp);
    viewModel->setAudioPlaybackEnabled(true);
    harness.startStreaming(*viewModel);
    viewModel->setBackgrounded(true, true, true);
    EXPECT_EQ(viewModel->presentationMode(), Mode::backgroundAudio);
    viewModel->setAudioPlaybackEnabled(false);
    EXPECT_EQ(viewModel->presentationMode(), Mode::pictureInPicture);
}

TEST(LivePlaybackPresentationTests, AudioIsRefusedWhileTheManagedGateForbidsIt)
{
    test::PlaybackHarness harness;
    auto dependencies = harness.dependencies();
    dependencies.audioPermitted = [] { return false; };
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    LivePlaybackViewModel viewModel(camera, 1, dependencies);
    viewModel.setAudioPlaybackEnabled(true);
    EXPECT_FALSE(viewModel.audioPlaybackEnabled());
    EXPECT_TRUE(harness.sinks.empty());
}

// A volume or audio histogram whose save failed is not kept: the control shows what is stored, and
// why, until a later change is saved.
TEST(LivePlaybackPresentationTests, AVolumeOrHistogramThatCouldNotBeSavedIsNotKeptAndSaysWhy)
{
    auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
    ASSERT_TRUE(database.has_value());
    auto store = std::make_shared<OfflineDefaultsStore>(*database);
    test::PlaybackHarness harness;
    auto dependencies = harness.dependencies();
    dependencies.preferencesStore = store;
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    LivePlaybackViewModel viewModel(camera, 1, dependencies);
    const QString disk = QStringLiteral("the settings file cannot grow past the file size limit set for Orlentis (ulimit -f).");
    const struct {
        const char* name;
        std::function<void()> change;
        QString said;
    } cases[] = {
        {"volume", [&] { viewModel.setAudioVolume(0.4); }, QStringLiteral("The volume could not be saved: ") + disk},
        {"histogram", [&] { viewModel.setAudioHistogramEnabled(true); },
         QStringLiteral("The audio histogram could not be turned on: ") + disk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const test::FileSizeLimit full;
            c.change();
        }
        EXPECT_DOUBLE_EQ(viewModel.audioVolume(), 1.0);
        EXPECT_FALSE(viewModel.audioHistogramEnabled());
        EXPECT_EQ(viewModel.settingError().value_or(QString()).toStdString(), c.said.toStdString());
    }
    viewModel.setAudioVolume(0.4);
    EXPECT_DOUBLE_EQ(viewModel.audioVolume(), 0.4);
    EXPECT_FALSE(viewModel.settingError());
    EXPECT_DOUBLE_EQ(store->valueSynchronously(LibraryKeys::audioVolume(camera.id)), 0.4);
}

TEST(LivePlaybackPresentationTests, VolumeIsClampedAndSavedOnlyWhenItChanges)
{
    auto database = DefaultsDatabase::open(test::temporaryHome() + QStringLiteral("/defaults.sqlite"));
    ASSERT_TRUE(database.has_value());
    auto store = std::make_shared<OfflineDefaultsStore>(*database);
    test::PlaybackHarness harness;
    auto dependencies = harness.dependencies();
    dependencies.preferencesStore = store;
    CameraRecord camera;
    camera.id = QUuid::createUuid();
    ASSERT_TRUE(store->setSynchronously(2.5, LibraryKeys::audioVolume(camera.id)).has_value());
    LivePlaybackViewModel viewModel(camera, 1, dependencies);
    EXPECT_DOUBLE_EQ(viewModel.audioVolume(), 1.0);

    struct Case {
        double input;
        double stored;
    };
    for (const auto& c : {Case{-0.2, 0.0}, Case{0.4, 0.4}, Case{1.7, 1.0}, Case{std::nan(""), 1.0}}) {
        viewModel.setAudioVolume(c.input);
        EXPECT_DOUBLE_EQ(viewModel.audioVolume(), c.stored);
        EXPECT_DOUBLE_EQ(store->valueSynchronously(LibraryKeys::audioVolume(camera.id)), c.stored);
    }
}
