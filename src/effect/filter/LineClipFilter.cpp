#include "effect/filter/LineClipFilter.h"

#include "media/ResourceBuffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Shader::Code {
extern const BuiltInShader lineClipShader;
}

namespace Effect {

LineClipFilter::LineClipFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), shader_(Shader::Code::lineClipShader)
{
    category = L"クリッピング";
}

std::shared_ptr<EffectBase> LineClipFilter::create()
{
    return std::make_shared<LineClipFilter>();
}

void LineClipFilter::drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float angle, std::int32_t bandWidth,
                              float offsetX, float offsetY, std::int32_t softEdge)
{
    if (!image)
        return;
    const double radians = angle * (std::numbers::pi / 180.0);
    const float block[8] = {
        static_cast<float>(image->getWidth()) * 0.5f + offsetX,
        static_cast<float>(image->getHeight()) * 0.5f + offsetY,
        static_cast<float>(std::sin(radians)),
        static_cast<float>(-std::cos(radians)),
        static_cast<float>(bandWidth) * 0.5f,
        static_cast<float>(std::max(softEdge, 0) + 1),
        0.0f,
        0.0f,
    };
    multiplyByPassAlpha(*image, shader_.get(), constants_.upload(block));
}

} // namespace Effect
