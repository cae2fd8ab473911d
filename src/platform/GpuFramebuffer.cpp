/*
 * Wraps one texture in a framebuffer and settles at construction how draws reach it. A null
 * shadow_ means GL renders straight into the target, and beginDraw and endDraw do nothing.
 * Otherwise they copy the full texture in and out. The target is held by reference and must
 * outlive this object, whose destructor still asks it for the device.
 */
#include "platform/GpuFramebuffer.h"

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuInternalPass.h"
#include "platform/GpuTexture.h"

#include <GL/glcorearb.h>

#include <atomic>
#include <stdexcept>

namespace Platform {
namespace {

// Read only during construction, so changing it leaves existing framebuffers on their path.
std::atomic<bool> imageStoreForced{false};

} // namespace

void GpuFramebuffer::forceImageStoreWrites(bool forced)
{
    imageStoreForced.store(forced);
}

GpuFramebuffer::GpuFramebuffer(GpuTexture& target) : target_(target)
{
    GpuDevice& device = target.device();
    GpuDevice::Lock lock(device);
    glCreateFramebuffers(1, &name_);
    glNamedFramebufferDrawBuffer(name_, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferTexture(name_, GL_COLOR_ATTACHMENT0, target.nativeHandle(), 0);
    bool complete = glCheckNamedFramebufferStatus(name_, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && !imageStoreForced.load())
        return;
    // GL does not render into this format here: draw into a float stand-in
    // and write the texture through image stores.
    try {
        shadow_ = std::make_unique<GpuTexture>(device, target.width(), target.height(), GpuFormat::Rgba32F);
        // Replaces the target as attachment 0 under the same framebuffer name.
        glNamedFramebufferTexture(name_, GL_COLOR_ATTACHMENT0, shadow_->nativeHandle(), 0);
        if (glCheckNamedFramebufferStatus(name_, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("glCheckNamedFramebufferStatus() failed: the target cannot be drawn into.");
    } catch (...) {
        // A throwing constructor gets no destructor call, so the name is freed here; shadow_ frees
        // itself.
        glDeleteFramebuffers(1, &name_);
        throw;
    }
}

GpuFramebuffer::~GpuFramebuffer()
{
    GpuDevice::Lock lock(target_.device());
    if (GpuContext* context = target_.device().context())
        context->forgetFramebuffer(this);
    // GL may reuse a deleted name, so the context forgets this framebuffer first.
    glDeleteFramebuffers(1, &name_);
}

unsigned GpuFramebuffer::nativeHandle() const
{
    target_.fillPendingClear();
    return name_;
}

int GpuFramebuffer::width() const
{
    return target_.width();
}

int GpuFramebuffer::height() const
{
    return target_.height();
}

void GpuFramebuffer::beginDraw()
{
    if (shadow_)
        Internal::copyThroughImage(*shadow_, target_);
}

void GpuFramebuffer::endDraw()
{
    if (shadow_)
        Internal::copyThroughImage(target_, *shadow_);
}

} // namespace Platform
