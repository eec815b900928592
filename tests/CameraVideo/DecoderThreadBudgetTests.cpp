#include "CameraVideo/DecoderThreadBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace orlentis {
namespace {

TEST(DecoderThreadBudget, EachStreamGetsHalfOfWhatIsLeftAndAtLeastOne)
{
    auto budget = std::make_shared<DecoderThreadBudget>(8);
    std::vector<DecoderThreadBudget::Lease> mosaic;
    std::vector<int> granted;
    for (int stream = 0; stream < 16; ++stream) {
        mosaic.push_back(DecoderThreadBudget::acquire(budget, 8));
        granted.push_back(mosaic.back().threads());
    }
    EXPECT_EQ(granted, (std::vector<int>{4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(DecoderThreadBudget::acquire(budget, 1).threads(), 1);

    mosaic.erase(mosaic.begin()); // the four come back
    EXPECT_EQ(budget->inUse(), 2 + 14);
    auto moved = std::move(mosaic.front());
    mosaic.clear();
    EXPECT_EQ(budget->inUse(), 2);
    moved = DecoderThreadBudget::acquire(budget, 3);
    EXPECT_EQ(moved.threads(), 3);
    EXPECT_EQ(budget->inUse(), 3);
}

} // namespace
} // namespace orlentis
