// Whether the system can still give a large block: the kernel's figure of
// available memory, less a reserve, decides for blocks from 64 MiB up; a
// test's figure shrinks by what the process takes after it is set.

#include "platform/SystemMemory.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace SystemMemoryTestLocal {

using namespace Platform;

constexpr std::uint64_t kMiB = 1ull << 20;

class AvailableMemory {
public:
    explicit AvailableMemory(std::uint64_t bytes) { overrideAvailableMemory(bytes); }
    ~AvailableMemory() { overrideAvailableMemory(std::nullopt); }
    AvailableMemory(const AvailableMemory&) = delete;
    AvailableMemory& operator=(const AvailableMemory&) = delete;
};

TEST(SystemMemory, ABlockFitsWhenTheReserveStaysFree)
{
    struct Case {
        std::uint64_t available;
        std::uint64_t block;
        bool fits;
    };
    const Case cases[] = {
        {kSystemMemoryReserve + 100 * kMiB, 100 * kMiB, true},  // exactly the reserve left
        {kSystemMemoryReserve + 100 * kMiB, 101 * kMiB, false}, // one MiB into the reserve
        {kSystemMemoryReserve / 2, 64 * kMiB, false},           // less than the reserve available
        {0, kCheckedBlockBytes - 1, true},                      // small blocks are not looked at
        {0, kCheckedBlockBytes, false},
        {~std::uint64_t{0} - 1, 16384ull * 16384 * 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.available) + " available, block " + std::to_string(c.block));
        AvailableMemory available(c.available);
        EXPECT_EQ(systemMemoryFits(c.block), c.fits);
    }
}

// The overridden figure is a machine's: what this process takes after the
// override is set is no longer available, and what it gives back is again.
// The block is mapped and written here, as a growing script's memory is.
TEST(SystemMemory, TheOverriddenFigureShrinksByWhatTheProcessTakes)
{
    AvailableMemory available(kSystemMemoryReserve + 200 * kMiB);
    EXPECT_TRUE(systemMemoryFits(100 * kMiB));
    constexpr std::size_t kTaken = 128 * kMiB;
    void* block = ::mmap(nullptr, kTaken, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    EXPECT_TRUE(systemMemoryFits(100 * kMiB)) << "mapped, not yet written";
    std::memset(block, 1, kTaken);
    EXPECT_FALSE(systemMemoryFits(100 * kMiB)) << "72 MiB left beside the reserve";
    ::munmap(block, kTaken);
    EXPECT_TRUE(systemMemoryFits(100 * kMiB)) << "given back";
}

// Without an override the kernel's MemAvailable decides.
TEST(SystemMemory, TheKernelsFigureDecidesWithoutAnOverride)
{
    const std::uint64_t available = TestSupport::systemAvailableBytes();
    ASSERT_GT(available, 0u);
    EXPECT_FALSE(systemMemoryFits(available * 2 + kSystemMemoryReserve));
    if (available > kSystemMemoryReserve + 2 * kCheckedBlockBytes) {
        EXPECT_TRUE(systemMemoryFits(kCheckedBlockBytes));
    }
}

// The machine's physical memory is the kernel's MemTotal, or the figure a
// test set.
TEST(SystemMemory, ThePhysicalMemoryIsTheKernelsFigureOrTheOverriddenOne)
{
    const std::uint64_t total = TestSupport::systemMemoryBytes("MemTotal");
    ASSERT_GT(total, 0u);
    EXPECT_EQ(physicalMemoryBytes(), total);
    overridePhysicalMemory(512 * kMiB);
    EXPECT_EQ(physicalMemoryBytes(), 512 * kMiB);
    overridePhysicalMemory(std::nullopt);
    EXPECT_EQ(physicalMemoryBytes(), total);
}

} // namespace SystemMemoryTestLocal
