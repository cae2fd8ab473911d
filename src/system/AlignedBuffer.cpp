#include "system/AlignedBuffer.h"

#include "system/Exception.h"

#include <atomic>
#include <cstdlib>
#include <utility>

namespace System {

namespace {
std::atomic<uint64_t> liveBytes{0};
}

uint64_t AlignedBuffer::getLiveBytes()
{
    return liveBytes.load(std::memory_order_relaxed);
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
    if (data_)
        liveBytes.fetch_sub(capacity_, std::memory_order_relaxed);
    std::free(data_);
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
    // aligned_alloc wants a multiple of the alignment.
    size_t rounded = (static_cast<size_t>(size) + alignment - 1) / alignment * alignment;
    data_ = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded));
    if (!data_)
        throw makeErrorCodeException("System::AlignedBuffer::allocMemory", 14);
    capacity_ = size_ = size;
    liveBytes.fetch_add(capacity_, std::memory_order_relaxed);
}

} // namespace System
