/*
 * Makes sampler objects from a table of filter and address modes. The constructor touches no
 * device; each generator asks the Direct3D service for it when run, so the service must have its
 * device by the first use of an entry, not when the list is built.
 */
#include "shader/SamplerStateList.h"

namespace Shader {
namespace {

using Platform::GpuAddressMode;
using Platform::GpuFilter;

// The position of a row is the index callers use, so rows can be appended but not reordered. Row 4
// is the one whose u and v modes differ.
constexpr struct {
    GpuFilter filter;
    GpuAddressMode addressU;
    GpuAddressMode addressV;
} samplerRows[SamplerStateList::count] = {
    {GpuFilter::Linear, GpuAddressMode::Border, GpuAddressMode::Border},
    {GpuFilter::Linear, GpuAddressMode::Clamp, GpuAddressMode::Clamp},
    {GpuFilter::Linear, GpuAddressMode::Wrap, GpuAddressMode::Wrap},
    {GpuFilter::Linear, GpuAddressMode::Mirror, GpuAddressMode::Mirror},
    {GpuFilter::Linear, GpuAddressMode::Mirror, GpuAddressMode::Border},
    {GpuFilter::Point, GpuAddressMode::Border, GpuAddressMode::Border},
    {GpuFilter::Point, GpuAddressMode::Clamp, GpuAddressMode::Clamp},
};

} // namespace

SamplerStateList::SamplerStateList()
{
    for (std::size_t index = 0; index < count; ++index) {
        entries_[index].generator = [row = samplerRows[index]](std::shared_ptr<Media::SamplerState>* slot) {
            Platform::GpuSamplerState description;
            description.filter = row.filter;
            description.addressU = row.addressU;
            description.addressV = row.addressV;
            // Outside the edges a border sampler gives transparent black.
            for (float& channel : description.borderColor)
                channel = 0.0f;
            Platform::GpuDevice& device = *Media::Direct3DService::Get().device;
            // The slot is assigned only once the sampler exists, so a failure leaves it as it was.
            // The error is rethrown as a platform exception naming the call and the place.
            try {
                *slot = std::make_shared<Media::SamplerState>(device, description);
            } catch (const std::exception& error) {
                throw Media::Direct3DService::makePlatformException(
                    "Direct3DService::Get().device->CreateSamplerState",
                    "Shader::SamplerStateList::SamplerStateList::generator", error);
            }
        };
    }
}

SamplerStateList::~SamplerStateList()
{
    // With the service already gone there is no cache to clear.
    Media::Direct3DService* service = Media::Direct3DService::current();
    if (!service)
        return;
    for (auto& entry : entries_)
        if (entry.resource && service->bound.pixelSampler0 == entry.resource.get())
            service->bound.pixelSampler0 = nullptr;
}

} // namespace Shader
