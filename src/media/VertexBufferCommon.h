#pragma once

// One GPU vertex buffer with what a draw needs: vertex count, record stride
// and primitive topology (the D3D11 numbers).

#include "platform/GpuBuffer.h"

#include <cstdint>
#include <memory>

namespace Media {

// The 28-byte vertex record of textured geometry: position, texture
// coordinate (0, 0 is the top-left texel), opacity and a reserved float
// written as 0.
struct XYZ_UV {
    float x;
    float y;
    float z;
    float u;
    float v;
    float alpha;
    float reserved;
};
static_assert(sizeof(XYZ_UV) == 28);

class VertexBufferCommon {
public:
    static constexpr std::uint32_t TriangleList = 4;
    static constexpr std::uint32_t TriangleStrip = 5;

    VertexBufferCommon() = default;
    VertexBufferCommon(std::uint32_t count, std::uint32_t stride, std::uint32_t topology)
        : count(count), stride(stride), topology(topology)
    {
    }

    // Takes count and stride, releases the GPU buffer there was, and makes
    // one of count × stride bytes from the records (uninitialised when
    // records is null). On failure the object is left without a buffer.
    void create(const void* records, std::uint32_t count, std::uint32_t stride);

    std::unique_ptr<Platform::GpuBuffer> buffer; // absent until created
    std::uint32_t count = 0;
    std::uint32_t stride = 0;
    std::uint32_t topology = TriangleStrip;
};

} // namespace Media
