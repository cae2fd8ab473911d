#pragma once

#include <cstddef>

namespace Platform {

class GpuDevice;

// A GPU buffer of vertex records. Every call takes the device's GPU lock.
class GpuBuffer {
public:
    // size bytes, filled from data when it is not null.
    GpuBuffer(GpuDevice& device, const void* data, std::size_t size);
    ~GpuBuffer();
    GpuBuffer(const GpuBuffer&) = delete;
    GpuBuffer& operator=(const GpuBuffer&) = delete;

    // Replaces size bytes from offset 0 (at most the buffer's size).
    void update(const void* data, std::size_t size);

    std::size_t size() const { return size_; }
    unsigned nativeHandle() const { return name_; }

private:
    GpuDevice& device_;
    std::size_t size_;
    unsigned name_ = 0;
};

} // namespace Platform
