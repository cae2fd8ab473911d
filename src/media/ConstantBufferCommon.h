#pragma once

// A constant buffer. Its owner keeps the CPU-side contents and uploads them
// whole (update, the UpdateSubresource of the buffer) before the passes that
// read them; a pass binds it at a b register of a stage through the
// device's context (GpuContext::setConstantBuffer), where it stays bound.

#include "platform/GpuConstantBuffer.h"

#include <cstdint>
#include <memory>

namespace Media {

class ConstantBufferCommon {
public:
    // Creates the buffer of byteSize bytes (a multiple of 16, 16 to 65536),
    // its contents initial or zeros, replacing the one there was. Throws the
    // "Direct3DService::Get().device->CreateBuffer" exception for another size.
    void create(const void* initial, std::uint32_t byteSize);
    // Replaces the whole contents from data (the buffer's size in bytes).
    void update(const void* data);

    std::uint32_t getSize() const;

    std::unique_ptr<Platform::GpuConstantBuffer> buffer; // absent until created
};

} // namespace Media
