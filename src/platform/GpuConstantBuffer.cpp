#include "platform/GpuConstantBuffer.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <atomic>
#include <cstring>

namespace Platform {
namespace {

// Stamp 0 is what a program holds before any buffer reached it, so stamps
// start at 1.
std::atomic<std::uint64_t> nextStamp{1};

} // namespace

GpuConstantBuffer::GpuConstantBuffer(GpuDevice& device, std::size_t size, const void* initial)
    : device_(device), bytes_(size, 0), stamp_(nextStamp.fetch_add(1))
{
    if (initial && size)
        std::memcpy(bytes_.data(), initial, size);
}

GpuConstantBuffer::~GpuConstantBuffer()
{
    GpuDevice::Lock lock(device_);
    if (GpuContext* context = device_.context())
        context->forgetConstantBuffer(this);
}

void GpuConstantBuffer::update(const void* data)
{
    if (!bytes_.empty())
        std::memcpy(bytes_.data(), data, bytes_.size());
    stamp_ = nextStamp.fetch_add(1);
}

} // namespace Platform
