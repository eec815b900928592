#include "CameraCapture/CaptureFiles.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace orlentis {
namespace {

// Two cases of one process, alike: each must find the shared captures folder in its own home, as
// it would in a process of its own, whichever of them runs first.
class CaptureFilesSharedTest : public ::testing::TestWithParam<int> {};

TEST_P(CaptureFilesSharedTest, KeepsItsCapturesInTheHomeOfTheRunningCase)
{
    const QString home = test::temporaryHome() + u'/';
    EXPECT_TRUE(CaptureFiles::shared().directory().startsWith(home))
        << CaptureFiles::shared().directory().toStdString() << " is not in " << home.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachOfTwoCases, CaptureFilesSharedTest, ::testing::Values(1, 2));

} // namespace
} // namespace orlentis
