/*
 * Adds a glow to a camera frame by copying its over-bright part into a work texture, blurring that
 * copy step by step and adding it back after each of four stages. The shaders, constant block and
 * two work textures sit in one CommonResource that instances share through shareResource; an
 * instance without it leaves the frame alone. controlVideo sizes the textures, fills light and
 * then alternates blurPasses with the add, so each blur starts from the result of the one before.
 */
#include "effect/object/CameraLightBloom.h"

#include "effect/EffectShader.h"
#include "effect/object/CameraLight.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/BuiltInShader.h"

#include <cmath>

namespace Effect {

namespace {

// The blend entry that adds the light: colour = light × factor + frame;
// alpha = light alpha × factor + frame alpha × (1 − light alpha).
constexpr std::size_t kBlendAddWithFactor = 14;

} // namespace

CameraLightBloom::CommonResource::CommonResource()
{
    loadEffectShader(horizontalShader, "cameraLightBloomHorizontalShader");
    loadEffectShader(verticalShader, "cameraLightBloomVerticalShader");
    const Shader::BuiltInShader& horizontalCode = findEffectShader("cameraLightBloomHorizontalCompute");
    horizontalCompute.loadFromMemory(horizontalCode.code(), horizontalCode.size);
    const Shader::BuiltInShader& verticalCode = findEffectShader("cameraLightBloomVerticalCompute");
    verticalCompute.loadFromMemory(verticalCode.code(), verticalCode.size);
    // Created without data: blurPasses writes the block before each blur that reads it.
    constant0.create(nullptr, sizeof(Constant));
}

// Both textures must match the frame and each other, since the blurs pass the picture back and
// forth between them texel for texel.
void CameraLightBloom::CommonResource::prepareWorkBuffers(std::uint32_t width, std::uint32_t height)
{
    for (std::unique_ptr<Media::ResourceBuffer>* slot : {&light, &work})
        if (!*slot || (*slot)->getWidth() != width || (*slot)->getHeight() != height)
            *slot = std::make_unique<Media::ResourceBuffer>(width, height);
}

CameraLightBloom::CameraLightBloom() : EffectBase(kName, EffectType::Filter, EffectMedia::Camera)
{
    objectClass = EffectMedia::Camera;
    category = CameraLight::kCategory;
}

CameraLightBloom::~CameraLightBloom() = default;

std::shared_ptr<EffectBase> CameraLightBloom::create()
{
    return std::make_shared<CameraLightBloom>();
}

void CameraLightBloom::createResource()
{
    // Dropped first, so that without a device or resource service the pointer stays null and
    // controlVideo returns early.
    resource_.reset();
    if (Media::Direct3DService::current() && Resource::ResourceService::current())
        resource_ = std::make_shared<CommonResource>();
}

void CameraLightBloom::shareResource(EffectBase& prototype)
{
    // A prototype of another class fails the cast and leaves the present resource in place.
    if (auto* other = dynamic_cast<CameraLightBloom*>(&prototype))
        resource_ = other->resource_;
}

void CameraLightBloom::controlVideo(Render::RenderObject& object)
{
    Media::RenderBuffer* frame = object.frameBuffer;
    if (!frame || !resource_ || frame->width == 0 || frame->height == 0)
        return;
    const double s = strength.getValue(object) * 0.01;
    // The nearest integer, halves away from zero.
    const auto d = static_cast<std::int32_t>(std::lround(spread.getValue(object)));
    // A spread below 0.5 rounds to 0 and ends here too, before the GPU lock is taken.
    if (s <= 0.0 || d <= 0)
        return;

    Media::Direct3DService& device = *Media::Direct3DService::current();
    // Held to the end of the method, because the work textures and constants are shared between
    // instances. The compute branch of blurPasses locks the same device again inside this scope,
    // so the lock has to allow nesting on one thread.
    Media::Direct3DService::Lock lock(*device.device);
    Resource::ResourceService& service = Resource::ResourceService::Get();
    Shader::ShaderList& shaders = service.shaderList;
    resource_->prepareWorkBuffers(frame->width, frame->height);
    Media::ResourceBuffer& light = *resource_->light;

    // Only what is brighter than luminance 1 glows: threshold, ratio and
    // limit all 1.
    shaders.constants.setFloat(0, 1.0f);
    shaders.constants.setFloat(1, 1.0f);
    shaders.constants.setFloat(2, 1.0f);
    shaders.constants.setInt(3, 0);
    shaders.uploadConstants();
    device.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, shaders.constantBuffer.buffer.get());
    shaders.brightPassShader.drawRenderToResource(light, *frame);

    // The weight of each of the four adds. The default strength 100 and spread 400 give 400 × 1.0
    // / 800 = 0.5, so a wider spread also adds more light.
    const float g = static_cast<float>(d * s / 800.0);
    const float factor[4] = {g, g, g, g};
    const Media::BlendState* add = service.blendStateList[kBlendAddWithFactor].createResource();
    const auto addLight = [&] { shaders.copyShader.drawResourceToRenderWithFactor(*frame, light, factor, add); };

    // Each stage blurs the previous one further, so the glow widens
    // smoothly; a radius of 0 adds the light as it stands.
    blurPasses(light, d / 16);
    // A second blur of the same radius turns the flat box into a smoother falloff before the first
    // add. The radii are integer quotients: d = 400 gives 25, 25, 50, 100 and 200, while a d below
    // 16 gives 0 here and the first add is sharp.
    blurPasses(light, d / 16);
    addLight();
    blurPasses(light, d / 8);
    addLight();
    blurPasses(light, d / 4);
    addLight();
    blurPasses(light, d / 2);
    addLight();
}

void CameraLightBloom::blurPasses(Media::ResourceBuffer& image, std::int32_t range)
{
    if (range == 0)
        return;
    // Dividing by the number of texels in the box keeps the overall brightness: radius 25 covers
    // 51 texels, each weighted 1 / 51.
    const Constant constant{range, 1.0f / static_cast<float>(2 * range + 1), {0, 0}};
    resource_->constant0.update(&constant);
    Media::ResourceBuffer& work = *resource_->work;
    // The choice is made per blur, not per bloom: d = 100 gives radii 6, 6, 12, 25 and 50, so the
    // first two run as pixel passes and the others as compute passes.
    if (!useCompute(range)) {
        resource_->horizontalShader.drawResourceToResource(work, image, resource_->constant0, nullptr);
        resource_->verticalShader.drawResourceToResource(image, work, resource_->constant0, nullptr);
        return;
    }
    Media::Direct3DService& service = *Media::Direct3DService::current();
    Media::Direct3DService::Lock lock(*service.device);
    auto& context = *service.context;
    context.setConstantBuffer(Platform::GpuShaderStage::Compute, 0, resource_->constant0.buffer.get());
    // One thread per row, then one per column, 64 to a group.
    constexpr std::uint32_t kGroup = 64;
    const auto pass = [&](Media::ComputeShader& shader, Media::ResourceBuffer& target,
                          const Media::ResourceBuffer& source, std::uint32_t groupsX, std::uint32_t groupsY) {
        context.setTexture(0, source.createShaderResourceView());
        service.setComputeUnorderedAccessView(0, target);
        shader.dispatch(groupsX, groupsY, 1);
        // Both slots are emptied because the next pass swaps the roles of the textures, and
        // Direct3D does not allow one to be bound for reading and writing at once.
        context.setTexture(0, nullptr);
        context.setImage(0, nullptr);
    };
    // The group count is rounded up so that the last rows are covered: 1080 rows give (1080 + 63)
    // / 64 = 17 groups, or 1088 threads.
    pass(resource_->horizontalCompute, work, image, 1, (image.getHeight() + kGroup - 1) / kGroup);
    pass(resource_->verticalCompute, image, work, (image.getWidth() + kGroup - 1) / kGroup, 1);
}

} // namespace Effect
