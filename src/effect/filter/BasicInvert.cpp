/*
 * Runs up to three shader passes over a picture, each reading the current image and writing a new
 * one that takes its place, so a later pass works on the earlier result. The shaders sit in one
 * block that createResource builds and shareResource passes on to other instances. filterVideo
 * needs that block only once a pass has to run.
 */
#include "effect/filter/BasicInvert.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

namespace Effect {

BasicInvert::CommonResource::CommonResource()
{
    loadFilterShader(mirrorShader, "basicInvertMirrorShader");
    loadFilterShader(colorShader, "basicInvertColorShader");
    loadFilterShader(alphaShader, "basicInvertAlphaShader");
}

BasicInvert::BasicInvert() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
}

std::shared_ptr<EffectBase> BasicInvert::create()
{
    return std::make_shared<BasicInvert>();
}

void BasicInvert::createResource()
{
    // Let go first, so the pointer ends up null when filter resources are unavailable. Instances
    // that share the old block keep it alive until they drop it too.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BasicInvert::shareResource(EffectBase& prototype)
{
    // A prototype of another type makes the reference cast throw std::bad_cast.
    resource_ = dynamic_cast<BasicInvert&>(prototype).resource_;
}

bool BasicInvert::describeVideo(Render::RenderObject&, std::wstring& key)
{
    // One digit for each switch needs no separators: vertical flip and hue alone give 10010.
    key += fmt::format(L"{}\x1f{}{}{}{}{}", kName, flipVertical.value ? 1 : 0, flipHorizontal.value ? 1 : 0,
                       invertLuminance.value ? 1 : 0, invertHue.value ? 1 : 0, invertAlpha.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> BasicInvert::filterVideo(Render::RenderObject&,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    const bool mirror = flipVertical.value || flipHorizontal.value;
    const bool colour = invertLuminance.value || invertHue.value;
    if (!mirror && !colour && !invertAlpha.value)
        return image;
    // Comes after the early return, so a filter with every switch off works without shaders.
    requireFilterResource(resource_.get(), "Effect::BasicInvert::filterVideo");
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    // Every pass writes each texel of a new image of the same size.
    const auto nextTarget = [&] { return Media::ResourceBuffer::makeForOverwrite(width, height); };

    if (mirror) {
        // The target pixel (x, y) reads (offset.x + step.x·x, offset.y + step.y·y).
        shaders.constants = {};
        // With a width of 640 the flip starts at 639 and steps by -1, so x = 0 reads 639 and x =
        // 639 reads 0. Unflipped, offset 0 and step 1 read each column in place, which lets one
        // shader serve both axes in any combination.
        shaders.constants.setInt(0, flipHorizontal.value ? static_cast<std::int32_t>(width) - 1 : 0);
        shaders.constants.setInt(1, flipVertical.value ? static_cast<std::int32_t>(height) - 1 : 0);
        shaders.constants.setInt(2, flipHorizontal.value ? -1 : 1);
        shaders.constants.setInt(3, flipVertical.value ? -1 : 1);
        shaders.uploadConstants();
        auto target = nextTarget();
        resource_->mirrorShader.drawResourceToResource(*target, *image, shaders.constantBuffer, nullptr);
        image = std::move(target);
    }
    if (colour) {
        // Y' = step·Y + offset; U' and V' times invert.
        shaders.constants = {};
        // Inverted luminance gives Y' = 1 - Y, so 0.3 becomes 0.7; otherwise 0 + 1·Y keeps it.
        shaders.constants.setFloat(0, invertLuminance.value ? 1.0f : 0.0f);
        shaders.constants.setFloat(1, invertLuminance.value ? -1.0f : 1.0f);
        shaders.constants.setFloat(2, invertHue.value ? -1.0f : 1.0f);
        shaders.uploadConstants();
        auto target = nextTarget();
        resource_->colorShader.drawResourceToResource(*target, *image, shaders.constantBuffer, nullptr);
        image = std::move(target);
    }
    if (invertAlpha.value) {
        auto target = nextTarget();
        resource_->alphaShader.drawResourceToResourceNoConstant(*target, *image, nullptr);
        image = std::move(target);
    }
    return image;
}

} // namespace Effect
