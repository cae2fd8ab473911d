#include "effect/filter/BasicExpand.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

// A margin in whole pixels, halves away from zero.
std::int32_t marginPixels(const EffectItemNumber& item, const Render::RenderObject& object)
{
    return static_cast<std::int32_t>(std::round(item.getLimitedValue(object)));
}

} // namespace

BasicExpand::BasicExpand() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
}

std::shared_ptr<EffectBase> BasicExpand::create()
{
    return std::make_shared<BasicExpand>();
}

bool BasicExpand::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    key +=
        fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, marginPixels(top, object), marginPixels(bottom, object),
                    marginPixels(left, object), marginPixels(right, object), fill.value ? 1 : 0);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> BasicExpand::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::int32_t t = marginPixels(top, object);
    const std::int32_t b = marginPixels(bottom, object);
    const std::int32_t l = marginPixels(left, object);
    const std::int32_t r = marginPixels(right, object);
    if (t < 1 && b < 1 && l < 1 && r < 1)
        return image;
    const auto side = [](std::uint32_t size, std::int32_t before, std::int32_t after) {
        const std::int64_t grown = static_cast<std::int64_t>(size) + before + after;
        return static_cast<std::uint32_t>(std::min<std::int64_t>(grown, Media::ResourceBuffer::maxSide));
    };
    auto target =
        Media::ResourceBuffer::makeForOverwrite(side(image->getWidth(), l, r), side(image->getHeight(), t, b));
    // Each target pixel reads the source texel (x − 左, y − 上) unfiltered:
    // transparent outside the picture, or clamped to its edge when filled.
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    shaders.constants = {};
    shaders.constants.setInt(0, -l);
    shaders.constants.setInt(1, -t);
    shaders.uploadConstants();
    Media::PixelShader& shader = fill.value ? shaders.copyOffsetClampShader : shaders.copyOffsetShader;
    // A target of up to 12000 x 12000 texels: drawn in strips that stop when
    // the frame is abandoned.
    shader.drawResourceToResourceInPieces(*target, *image, shaders.constantBuffer, nullptr, 1);
    return target;
}

} // namespace Effect
