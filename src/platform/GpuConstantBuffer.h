#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

class GpuDevice;

// A constant buffer: bytes in HLSL packing that programs read through their
// flattened vec4 arrays (hlsl_cb<b>). A GpuContext binds it by stage and
// register; at each draw or dispatch the programs bound then receive the
// contents they have not seen yet. Every update gives the contents a new
// stamp, unique in the process, by which programs tell whether they are up
// to date.
class GpuConstantBuffer {
public:
    // size bytes, filled from initial when it is not null, else zeros.
    GpuConstantBuffer(GpuDevice& device, std::size_t size, const void* initial = nullptr);
    // Unbinds itself from the device's context.
    ~GpuConstantBuffer();
    GpuConstantBuffer(const GpuConstantBuffer&) = delete;
    GpuConstantBuffer& operator=(const GpuConstantBuffer&) = delete;

    // Replaces the whole contents with size() bytes from data.
    void update(const void* data);

    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint64_t stamp() const { return stamp_; }

private:
    GpuDevice& device_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t stamp_ = 0;
};

} // namespace Platform
