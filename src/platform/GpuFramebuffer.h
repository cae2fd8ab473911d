#pragma once

#include <memory>

namespace Platform {

class GpuTexture;

// What a render-target view is in GL: a framebuffer object with one texture
// as its only colour attachment. A format GL cannot render into (16-bit
// signed normalised on some drivers) is drawn into a float stand-in, which a
// GpuContext keeps in step with the texture through image stores around each
// draw.
class GpuFramebuffer {
public:
    // Throws std::runtime_error when the target can be neither rendered into
    // nor written through an image.
    explicit GpuFramebuffer(GpuTexture& target);
    ~GpuFramebuffer();
    GpuFramebuffer(const GpuFramebuffer&) = delete;
    GpuFramebuffer& operator=(const GpuFramebuffer&) = delete;

    GpuTexture& target() const { return target_; }
    int width() const;
    int height() const;
    // True when draws reach the target through the stand-in and image stores.
    bool writesThroughImage() const { return shadow_ != nullptr; }
    // The framebuffer's name; binding it lets GL use the target, so the
    // target's pending clear is carried out first. The caller holds the GPU
    // lock.
    unsigned nativeHandle() const;

    // For tests: framebuffers made while this is set take the image-store
    // path whatever the driver can render.
    static void forceImageStoreWrites(bool forced);

private:
    friend class GpuContext;
    // Around each draw on the image-store path: the stand-in takes the
    // target's texels first (blending reads them) and gives them back after.
    void beginDraw();
    void endDraw();

    GpuTexture& target_;
    std::unique_ptr<GpuTexture> shadow_;
    unsigned name_ = 0;
};

} // namespace Platform
