#pragma once

// The 8-bit copy of a frame that the preview and the player display: an
// image of format 28 (premultiplied colour saturated to 8 bits) guarded by a
// mutex. The render side fills it; the displaying side reads it under the
// same mutex.

#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "resource/ShaderResource.h"
#include "resource/ShaderStateResource.h"

#include <mutex>

namespace Media {

class RenderBuffer;

class LockedImageBuffer : public Resource::ShaderResource, public Resource::ShaderStateResource {
public:
    // Empty: format 28, 0 × 0.
    LockedImageBuffer();
    LockedImageBuffer(const LockedImageBuffer&) = delete;
    LockedImageBuffer& operator=(const LockedImageBuffer&) = delete;

    // Draws the frame into a temporary 8-bit target and reads it into the
    // image; the mutex is held only while the image is written.
    void copyFromRenderBuffer(const RenderBuffer& frame);

    Direct3DService* service;
    ImageBuffer image{28};
    std::mutex mutex;
};

} // namespace Media
