#include "effect/object/FrameLoad.h"

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

FrameLoad::FrameLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Video),
      keepAlpha(items, L"アルファチャンネルを維持", true),
      clearFrame(items, L"フレームバッファをクリア", false)
{
}

FrameLoad::~FrameLoad() = default;

std::shared_ptr<EffectBase> FrameLoad::create()
{
    return std::make_shared<FrameLoad>();
}

std::unique_ptr<Media::ResourceBuffer> FrameLoad::inputVideo(Render::RenderObject& object)
{
    Media::RenderBuffer* frame = object.frameBuffer;
    if (!frame || !frame->texture)
        return nullptr;
    // Frames are single-sampled here, so the copy needs no resolve; the
    // opaque pass of the shader table sets alpha 1 when alpha is dropped.
    std::unique_ptr<Media::ResourceBuffer> image = frame->createResourceBuffer(keepAlpha.value);
    if (clearFrame.value) {
        Media::Direct3DService::Lock lock(*frame->service->device);
        if (!frame->renderTargetView)
            frame->createRenderTargetView();
        frame->texture->clear(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return image;
}

} // namespace Effect
