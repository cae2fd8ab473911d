#pragma once

#include <cstdint>

namespace System {

// A grow-only block aligned to 32 bytes, for pixel rows and audio samples that
// vector code reads. Growing discards the old contents.
//
// Blocks of kMappedBlockBytes and more (decoded frames, read-back frames) are
// mapped from the system page by page and given back to it, not carved from
// the C heap: freed there, a frame-sized block stays in the freeing thread's
// arena, and a forward export leaves hundreds of megabytes of such holes
// resident. Since new pages cost a fault and a zeroing each (more than the
// copy that fills them), released blocks are kept for the next block of the
// same mapped length, at most kKeptBlockBytes of them, the oldest released
// unmapped first. A block the system has no memory for
// (Platform::systemMemoryFits) fails as out of memory.
class AlignedBuffer {
public:
    static constexpr uint32_t alignment = 32;
    static constexpr uint64_t kMappedBlockBytes = 1u << 20;
    static constexpr uint64_t kKeptBlockBytes = 32u << 20;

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
    // figures); released mapped blocks kept for reuse are not among them.
    static uint64_t getLiveBytes();
    // Bytes of released mapped blocks kept for reuse, and the number of
    // blocks mapped anew since the start (each a run of page faults).
    static uint64_t getKeptBytes();
    static uint64_t getMappedBlockCount();

    uint8_t* getData() const { return data_; }
    uint32_t getSize() const { return size_; }
    uint32_t getCapacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

} // namespace System
