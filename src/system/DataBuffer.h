#pragma once

#include <cstdint>

namespace System {

// A grow-only byte block from the ordinary heap. Growing discards the old
// contents; a request that fits the capacity only changes the size.
class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void allocMemory(uint32_t size);

    uint8_t* getData() const { return data_; }
    uint32_t getSize() const { return size_; }
    uint32_t getCapacity() const { return capacity_; }

private:
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
};

} // namespace System
