#include "CameraVideo/DecoderMemoryWarmup.h"

#include "NimbraCore/ProcessWide.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orlentis {

namespace {

// Blocks of this size are mapped on their own until one has been freed (glibc's threshold then
// rises to it); the blocks written stay a little below it, so they come from the thread's arena.
constexpr std::size_t kThresholdBlock = std::size_t(6) << 20;
constexpr std::size_t kWrittenBlock = kThresholdBlock - (std::size_t(1) << 20);
constexpr std::size_t kPage = 4096;

// Enough for a 1080p key frame decoded ahead and the stream's decoder, and well below the trim
// threshold, so that the freed blocks are not handed back.
constexpr std::size_t kFirstDecoders = 2 * kWrittenBlock;

} // namespace

void warmDecoderMemory(std::size_t bytes)
{
    bytes = std::min(bytes, 2 * kWrittenBlock);
    if (void* raise = std::malloc(kThresholdBlock)) {
        // Written once, so the compiler cannot drop the pair.
        static_cast<volatile char*>(raise)[0] = 0;
        std::free(raise);
    }
    std::vector<void*> blocks;
    for (std::size_t written = 0; written < bytes; written += kWrittenBlock) {
        const std::size_t size = std::min(kWrittenBlock, bytes - written);
        auto* block = static_cast<volatile char*>(std::malloc(size));
        if (!block)
            break;
        for (std::size_t offset = 0; offset < size; offset += kPage)
            block[offset] = 0;
        blocks.push_back(const_cast<char*>(block));
    }
    for (void* block : blocks)
        std::free(block);
}

namespace {

std::atomic<bool>& warmupSkipped()
{
    static nimbra::ProcessWide<std::atomic<bool>> skipped;
    return *skipped;
}

} // namespace

void skipDecoderMemoryWarmup()
{
    warmupSkipped() = true;
}

void warmDecoderMemoryOnce()
{
    if (warmupSkipped())
        return;
    static std::once_flag once;
    std::call_once(once, [] { warmDecoderMemory(kFirstDecoders); });
}

} // namespace orlentis
