/*
 * Runs a chain of filters on a copy of the frame drawn so far and draws the result back over that
 * frame through a mask. controlVideo does the work in order: copy, filter, offset, mask, optional
 * blur, constant block, blended draw. Each early return before a draw leaves the frame's pixels as
 * they were. The shader and constant buffer sit in a shared resource_, made by createResource or
 * taken over by shareResource; while it is null, controlVideo does nothing.
 */
#include "effect/object/PartEffect.h"

#include "edit/Object.h"
#include "effect/EffectShader.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/registry/EffectService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace partEffectMask {

bool isBackgroundFigure(const EffectItemMaskSelect& mask)
{
    // Index 0 counts as the background only while scene is negative; with a scene of 0 or more the
    // same index is treated as a real mask.
    return mask.index == 0 && mask.scene < 0;
}

} // namespace partEffectMask

PartEffect::CommonResource::CommonResource()
{
    loadEffectShader(shader, "partEffectShader");
    constant0.create(nullptr, sizeof(Constant));
}

PartEffect::PartEffect() : MoveXYAnchorEffect(kName, EffectType::Control, EffectMedia::Video)
{
    objectClass = EffectMedia::Video;
    positionGroup = &position;
    // The mask keeps a pointer to this object's own check item, so each instance made by create()
    // is wired to its own items.
    mask.fitSceneLength = &fitSceneLength;
}

PartEffect::~PartEffect() = default;

std::shared_ptr<EffectBase> PartEffect::create()
{
    return std::make_shared<PartEffect>();
}

void PartEffect::createResource()
{
    // Without both services resource_ stays null, which controlVideo tests before it touches the
    // GPU.
    if (Media::Direct3DService::current() && Resource::ResourceService::current())
        resource_ = std::make_shared<CommonResource>();
}

void PartEffect::shareResource(EffectBase& prototype)
{
    // Only the pointer is copied, so these instances write to one constant buffer; controlVideo
    // therefore refills it before each masked draw. A prototype of another type leaves resource_
    // unchanged.
    if (auto* other = dynamic_cast<PartEffect*>(&prototype))
        resource_ = other->resource_;
}

void PartEffect::prepareVideo(Render::RenderObject& object)
{
    mask.preloadMask(object);
}

OutputView PartEffect::getOutputView(Render::RenderObject& object)
{
    // Copies just the view part of the context, so zeroing the fields below does not change the
    // context itself.
    OutputView view = object;
    view.positionX = view.positionY = view.positionZ = 0.0f;
    view.centerX = view.centerY = view.centerZ = 0.0f;
    return view;
}

void PartEffect::addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                           std::int32_t height)
{
    if (partEffectMask::isBackgroundFigure(mask))
        return;
    MoveXYAnchorEffect::addAnchor(object, effect, width, height);
}

PartEffect::Constant PartEffect::makeConstant(std::int32_t offsetX, std::int32_t offsetY, std::int32_t frameWidth,
                                              std::int32_t frameHeight, double x, double y, double maskWidth,
                                              double maskHeight, double angle)
{
    Constant constant{};
    constant.offset[0] = offsetX;
    constant.offset[1] = offsetY;
    // Adding this to a frame pixel gives its distance from the mask centre. With a 1920 × 1080
    // frame, x = 100 and y = 0 it is (-1060, -540), so pixel (1060, 540) becomes (0, 0).
    constant.offsetMask[0] = static_cast<float>(-frameWidth / 2.0 - x);
    constant.offsetMask[1] = static_cast<float>(-frameHeight / 2.0 - y);
    // Both mask sizes must be nonzero; controlVideo ensures this by turning away a side of 0 and a
    // stretch of ±1 first.
    constant.inverseMaskSize[0] = static_cast<float>(1.0 / maskWidth);
    constant.inverseMaskSize[1] = static_cast<float>(1.0 / maskHeight);
    constant.angleS = static_cast<float>(std::sin(angle));
    constant.angleC = static_cast<float>(std::cos(angle));
    return constant;
}

void PartEffect::controlVideo(Render::RenderObject& object)
{
    Media::RenderBuffer* frame = object.frameBuffer;
    if (!frame || !resource_)
        return;
    // The partial filter works in plain frame pixels.
    object.cameraObject.reset();
    object.groupObject.reset();

    const auto width = static_cast<std::int32_t>(frame->width);
    const auto height = static_cast<std::int32_t>(frame->height);
    // The filters need an image of their own, as the frame stays the target of the final draw.
    std::unique_ptr<Media::ResourceBuffer> image = frame->createResourceBuffer(true);
    object.collectObjectChain(1);
    image = object.applyFilters(std::move(image), nullptr);
    if (!image)
        return;

    // The filters may have grown the image and moved the view: drawn back
    // centred, shifted by the view's centre and position.
    const OutputView& view = object;
    // A frame 100 wide and an image grown to 120 give 10; a centerX of 5 raises that to 15, and a
    // positionX of 5 brings it back to 10.
    const std::int32_t offsetX =
        nearest((static_cast<double>(image->getWidth()) - width) * 0.5 + view.centerX - view.positionX);
    const std::int32_t offsetY =
        nearest((static_cast<double>(image->getHeight()) - height) * 0.5 + view.centerY - view.positionY);

    const bool inverted = invert.value;
    const double angle = rotation.getValue(object) * std::numbers::pi / 180.0;
    const std::int32_t side = nearest(size.getValue(object));
    // Percent to fraction: the item's limits of ±100 become ±1, which the degenerate test below
    // catches.
    const double stretch = aspect.getValue(object) * 0.01;

    Resource::ResourceService& service = Resource::ResourceService::Get();
    Shader::ShaderList& shaders = service.shaderList;
    auto drawWhole = [&] {
        shaders.constants.setInt(0, offsetX);
        shaders.constants.setInt(1, offsetY);
        shaders.constants.setInt(2, 0);
        shaders.constants.setInt(3, 0);
        shaders.uploadConstants();
        shaders.copyOffsetShader.drawResourceToRender(*frame, *image, shaders.constantBuffer, nullptr);
    };

    if (partEffectMask::isBackgroundFigure(mask)) {
        if (!inverted)
            drawWhole();
        return;
    }
    // A degenerate mask covers nothing: inverted, everything is filtered.
    if (side <= 0 || stretch <= -1.0 || stretch >= 1.0) {
        if (inverted)
            drawWhole();
        return;
    }
    std::unique_ptr<Media::ResourceBuffer> maskImage = mask.getMaskBuffer(object, side, side);
    if (!maskImage || maskImage->isEmpty())
        return;
    // Taken before the blur, so a grown margin enlarges the drawn mask instead of shrinking its
    // figure. A 200 × 100 mask with side 100 gives 0.5; if the blur grows it to 220 × 120, it is
    // drawn at 110 × 60.
    const double scale = static_cast<double>(side) / std::max(maskImage->getWidth(), maskImage->getHeight());
    const std::int32_t range = nearest(blur.getValue(object));
    if (range > 0) {
        // Grows the mask by the blur margin, scaled by the same factor.
        BokashiFilter* blurFilter = EffectService::getDefaultEffect<BokashiFilter>();
        maskImage = blurFilter->drawBlur(std::move(maskImage), range, 0.0f, BokashiFilter::kModeGrow);
        if (!maskImage)
            return;
    }
    // Stretch only ever shrinks one axis: 0.5 halves the width, -0.25 leaves three quarters of the
    // height.
    double maskWidth = maskImage->getWidth() * scale;
    double maskHeight = maskImage->getHeight() * scale;
    if (stretch > 0)
        maskWidth *= 1.0 - stretch;
    else if (stretch < 0)
        maskHeight *= 1.0 + stretch;

    const Constant constant = makeConstant(offsetX, offsetY, width, height, x.getValue(object), y.getValue(object),
                                           maskWidth, maskHeight, angle);
    resource_->constant0.update(&constant);
    Media::Direct3DService& device = *Media::Direct3DService::current();
    device.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, resource_->constant0.buffer.get());
    device.bindPixelSampler0(service.samplerStateList[0].createResource());
    // Blend 6: filtered × m + frame × (1 − m); 5 the other way round.
    resource_->shader.drawResource2ToRender(*frame, *image, *maskImage,
                                            service.blendStateList[inverted ? 5 : 6].createResource());
}

} // namespace Effect
