#include "CameraPersistence/LibraryKeys.h"
#include "CameraPersistence/OfflineDefaultsStore.h"
#include "CameraPersistence/PlaybackPreferences.h"

#include <gtest/gtest.h>

namespace orlentis {
namespace {

// Two cases of one process, alike: each starts from the empty settings of its own home, as it would
// in a process of its own, whichever of them runs first, and leaves a value behind.
class OfflineDefaultsStoreSharedTest : public ::testing::TestWithParam<int> {};

TEST_P(OfflineDefaultsStoreSharedTest, StartsEmptyInEveryCase)
{
    const auto store = OfflineDefaultsStore::shared();
    EXPECT_FALSE(store->hasValue(LibraryKeys::backgroundAudioEnabled())) << "a value of an earlier case";
    EXPECT_FALSE(PlaybackPreferences::shared().backgroundAudioEnabled()) << "a value of an earlier case";
    PlaybackPreferences::shared().setBackgroundAudioEnabled(true);
    EXPECT_TRUE(store->valueSynchronously(LibraryKeys::backgroundAudioEnabled()));
}

INSTANTIATE_TEST_SUITE_P(EachOfTwoCases, OfflineDefaultsStoreSharedTest, ::testing::Values(1, 2));

} // namespace
} // namespace orlentis
