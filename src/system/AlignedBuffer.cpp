#include "system/AlignedBuffer.h"

#include "system/Exception.h"

#include "platform/SystemMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace System {

namespace {

std::atomic<uint64_t> liveBytes{0};
std::atomic<uint64_t> mappedBlocks{0};

// Released mapped blocks, the oldest released first.
struct KeptBlocks {
    struct Block {
        void* data;
        size_t length;
    };
    std::mutex mutex;
    std::deque<Block> blocks;
    std::atomic<uint64_t> bytes{0};
};

// Made once and never destroyed: buffers in static objects may be released
// after every other static is gone.
KeptBlocks& keptBlocks()
{
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

// The capacity rounded up to the alignment, as the block is allocated.
size_t roundedSize(uint32_t capacity)
{
    return (static_cast<size_t>(capacity) + AlignedBuffer::alignment - 1) / AlignedBuffer::alignment *
           AlignedBuffer::alignment;
}

bool isMapped(uint32_t capacity)
{
    return roundedSize(capacity) >= AlignedBuffer::kMappedBlockBytes;
}

// The mapped length of a block of that capacity: whole pages.
size_t mappedLength(uint32_t capacity)
{
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (roundedSize(capacity) + page - 1) / page * page;
}

void* takeMappedBlock(size_t length)
{
    KeptBlocks& kept = keptBlocks();
    {
        std::lock_guard lock(kept.mutex);
        for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it) {
            if (it->length != length)
                continue;
            void* data = it->data;
            kept.blocks.erase(it);
            kept.bytes.fetch_sub(length, std::memory_order_relaxed);
            return data;
        }
    }
    // The pages are only found as they are written: a block the system has
    // no memory for is refused now, as out of memory, rather than found
    // missing then.
    if (!Platform::systemMemoryFits(length))
        return nullptr;
    void* data = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    mappedBlocks.fetch_add(1, std::memory_order_relaxed);
    return data;
}

void keepMappedBlock(void* data, size_t length)
{
    KeptBlocks& kept = keptBlocks();
    std::vector<KeptBlocks::Block> dropped;
    if (length <= AlignedBuffer::kKeptBlockBytes) {
        std::lock_guard lock(kept.mutex);
        kept.blocks.push_back({data, length});
        uint64_t bytes = kept.bytes.fetch_add(length, std::memory_order_relaxed) + length;
        while (bytes > AlignedBuffer::kKeptBlockBytes) {
            dropped.push_back(kept.blocks.front());
            bytes -= kept.blocks.front().length;
            kept.bytes.fetch_sub(kept.blocks.front().length, std::memory_order_relaxed);
            kept.blocks.pop_front();
        }
    } else {
        dropped.push_back({data, length});
    }
    // Unmapped outside the lock: giving pages back takes a while.
    for (const KeptBlocks::Block& block : dropped)
        ::munmap(block.data, block.length);
}

} // namespace

uint64_t AlignedBuffer::getLiveBytes()
{
    return liveBytes.load(std::memory_order_relaxed);
}

uint64_t AlignedBuffer::getKeptBytes()
{
    return keptBlocks().bytes.load(std::memory_order_relaxed);
}

uint64_t AlignedBuffer::getMappedBlockCount()
{
    return mappedBlocks.load(std::memory_order_relaxed);
}

AlignedBuffer::~AlignedBuffer()
{
    release();
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0))
{
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void AlignedBuffer::release()
{
    if (data_) {
        liveBytes.fetch_sub(capacity_, std::memory_order_relaxed);
        if (isMapped(capacity_))
            keepMappedBlock(data_, mappedLength(capacity_));
        else
            std::free(data_);
    }
    data_ = nullptr;
    capacity_ = size_ = 0;
}

void AlignedBuffer::allocMemory(uint32_t size)
{
    if (size <= capacity_) {
        size_ = size;
        return;
    }
    release();
    // aligned_alloc wants a multiple of the alignment; mapped blocks start
    // on a page.
    data_ = static_cast<uint8_t*>(isMapped(size) ? takeMappedBlock(mappedLength(size))
                                                 : std::aligned_alloc(alignment, roundedSize(size)));
    if (!data_)
        throw makeErrorCodeException("System::AlignedBuffer::allocMemory", 14);
    capacity_ = size_ = size;
    liveBytes.fetch_add(capacity_, std::memory_order_relaxed);
}

} // namespace System
