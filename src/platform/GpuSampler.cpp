/*
 * Turns a GpuSamplerState into a GL sampler object once, at construction, and deletes it with the
 * GpuSampler, both under the device's GPU lock.
 */
#include "platform/GpuSampler.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"

#include <GL/glcorearb.h>

namespace Platform {
namespace {

GLint addressMode(GpuAddressMode mode)
{
    switch (mode) {
    case GpuAddressMode::Clamp:
        return GL_CLAMP_TO_EDGE;
    case GpuAddressMode::Wrap:
        return GL_REPEAT;
    case GpuAddressMode::Mirror:
        return GL_MIRRORED_REPEAT;
    case GpuAddressMode::Border:
        return GL_CLAMP_TO_BORDER;
    }
    // Reached only by a value cast from outside the enumerators, which then clamps.
    return GL_CLAMP_TO_EDGE;
}

} // namespace

GpuSampler::GpuSampler(GpuDevice& device, const GpuSamplerState& state) : device_(device), state_(state)
{
    GpuDevice::Lock lock(device_);
    glCreateSamplers(1, &name_);
    // Neither value is a mipmap filter, so minification reads the base level alone.
    GLint filter = state.filter == GpuFilter::Point ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(name_, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(name_, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(name_, GL_TEXTURE_WRAP_S, addressMode(state.addressU));
    glSamplerParameteri(name_, GL_TEXTURE_WRAP_T, addressMode(state.addressV));
    glSamplerParameteri(name_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Has an effect only where an axis uses Border.
    glSamplerParameterfv(name_, GL_TEXTURE_BORDER_COLOR, state.borderColor);
}

GpuSampler::~GpuSampler()
{
    GpuDevice::Lock lock(device_);
    // Told before the deletion, since GL may reuse a freed name for a later sampler.
    if (GpuContext* context = device_.context())
        context->forgetSampler(this);
    glDeleteSamplers(1, &name_);
}

} // namespace Platform
