/*
 * Makes a shadow by recolouring the picture's shape with a shader from the shared list and
 * blurring it with the default BokashiFilter. The shadow then takes one of two ways: it is drawn
 * at once as separate output while the picture passes through, or both are laid on a larger
 * target, shadow first. The filter holds no shader resource of its own.
 */
#include "effect/filter/DropShadowFilter.h"

#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Effect {

DropShadowFilter::DropShadowFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"装飾";
}

std::shared_ptr<EffectBase> DropShadowFilter::create()
{
    return std::make_shared<DropShadowFilter>();
}

std::unique_ptr<Media::ResourceBuffer> DropShadowFilter::filterVideo(Render::RenderObject& object,
                                                                     std::unique_ptr<Media::ResourceBuffer> image)
{
    auto& resources = Resource::ResourceService::Get();
    Shader::ShaderList& shaders = resources.shaderList;
    // The shape in the shadow's colour, every component times 濃さ.
    const Media::ColorF colour = color.getColor(&object);
    const auto strength = static_cast<float>(density.getLimitedValue(object) * 0.01);
    // Cleared first, as these constants are shared with other passes. At a density of 40 each
    // colour component is multiplied by 0.4.
    shaders.constants = {};
    shaders.constants.setFloat(0, colour.r * strength);
    shaders.constants.setFloat(1, colour.g * strength);
    shaders.constants.setFloat(2, colour.b * strength);
    shaders.constants.setFloat(3, colour.a * strength);
    shaders.uploadConstants();
    auto shadow = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    shaders.colorizeAlphaShader.drawResourceToResource(*shadow, *image, shaders.constantBuffer, nullptr);

    const auto blur = static_cast<std::int32_t>(std::lround(spread.getLimitedValue(object)));
    // With a blur of 0 the shadow keeps the picture's size, and the offsets below still hold
    // because they then subtract 0.
    if (blur > 0)
        shadow = EffectService::getDefaultEffect<BokashiFilter>()->drawBlur(std::move(shadow), blur, 0.0f,
                                                                            BokashiFilter::kModeGrow);
    const auto dx = static_cast<std::int32_t>(std::lround(x.getLimitedValue(object)));
    const auto dy = static_cast<std::int32_t>(std::lround(y.getLimitedValue(object)));

    if (separate.value) {
        // The position is put back as it was, not by subtracting again:
        // adding and subtracting in float may not give it back exactly.
        const float positionX = object.positionX;
        const float positionY = object.positionY;
        object.positionX += static_cast<float>(dx);
        object.positionY += static_cast<float>(dy);
        // Restoring in a destructor puts the position back even if drawOutput throws.
        struct Restore {
            Render::RenderObject& object;
            float x, y;
            ~Restore()
            {
                object.positionX = x;
                object.positionY = y;
            }
        } restore{object, positionX, positionY};
        object.drawOutput(shadow.get());
        return image;
    }

    // The shadow's size plus the offset's absolute value, capped at the largest side a buffer may
    // have: 120 with an offset of −40 gives 160.
    const auto grown = [](std::uint32_t size, std::int32_t by) {
        return std::min<std::uint32_t>(size + static_cast<std::uint32_t>(std::abs(by)), Media::ResourceBuffer::maxSide);
    };
    // When both offsets are non-zero, two corners are reached by neither draw, so this target is
    // not created with makeForOverwrite as the shadow was.
    auto target =
        std::make_unique<Media::ResourceBuffer>(grown(shadow->getWidth(), dx), grown(shadow->getHeight(), dy));
    // Offsets here are the negated position in the target. With dx = −40 and blur 10 the shadow
    // sits at 0 and the picture at 50; with dx = 24 they sit at 24 and 10. The blur is subtracted
    // because the shadow's shape starts that far inside its grown image.
    std::int32_t ox = dx < 0 ? 0 : -dx;
    std::int32_t oy = dy < 0 ? 0 : -dy;
    drawExpand(*target, *shadow, ox, oy, 4);
    ox += dx - blur;
    oy += dy - blur;
    drawExpand(*target, *image, ox, oy, 0);
    // With dx = −40, a 100-wide picture at 50 has its centre at 100 in a 160-wide target whose
    // middle is 80, hence a shift of +20.
    object.centerX -= static_cast<float>(dx) * 0.5f;
    object.centerY -= static_cast<float>(dy) * 0.5f;
    return target;
}

} // namespace Effect
