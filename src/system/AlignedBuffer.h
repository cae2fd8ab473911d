#pragma once

#include <cstdint>

namespace System {

// A grow-only block aligned to 32 bytes, for pixel rows and audio samples that
// vector code reads. Growing discards the old contents.
class AlignedBuffer {
public:
    static constexpr uint32_t alignment = 32;

    AlignedBuffer() = default;
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;

    void allocMemory(uint32_t size);
    // Frees the block: data null, capacity and size 0.
    void release();

    // Bytes held by every block of the process (for the benches' memory
    // figures).
    static uint64_t getLiveBytes();

    uint8_t* getData() const { return data_; }
    uint32_t getSize() const { return size_; }
    uint32_t getCapacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace System
