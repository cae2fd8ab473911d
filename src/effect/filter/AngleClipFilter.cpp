#include "effect/filter/AngleClipFilter.h"

#include "media/ResourceBuffer.h"

#include <cmath>
#include <numbers>

namespace Shader::Code {
extern const BuiltInShader angleClipNarrowShader;
extern const BuiltInShader angleClipWideShader;
} // namespace Shader::Code

namespace Effect {

AngleClipFilter::AngleClipFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      narrowShader_(Shader::Code::angleClipNarrowShader),
      wideShader_(Shader::Code::angleClipWideShader)
{
    category = L"クリッピング";
}

std::shared_ptr<EffectBase> AngleClipFilter::create()
{
    return std::make_shared<AngleClipFilter>();
}

void AngleClipFilter::drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float baseAngle, float sweepAngle,
                               float offsetX, float offsetY, std::int32_t softEdge, std::uint8_t centred)
{
    if (!image)
        return;
    if (centred)
        baseAngle = (sweepAngle < 0 ? baseAngle + 180.0f : baseAngle) - sweepAngle * 0.5f;
    if (sweepAngle < 0) {
        baseAngle += sweepAngle;
        sweepAngle = -sweepAngle;
    }
    if (sweepAngle == 0)
        return;
    if (sweepAngle >= 360.0f) {
        image->texture->clear(0, 0, 0, 0);
        return;
    }
    // A direction at angle t (0 left, clockwise on the screen, y down) is
    // (−cos t, −sin t); the fan lies on the clockwise side of the first ray,
    // normal (sin t0, −cos t0), and on the counter-clockwise side of the
    // second, normal (−sin t1, cos t1).
    const double toRadians = std::numbers::pi / 180.0;
    const double first = baseAngle * toRadians;
    const double second = (static_cast<double>(baseAngle) + sweepAngle) * toRadians;
    const float block[8] = {
        static_cast<float>(image->getWidth()) * 0.5f + offsetX,
        static_cast<float>(image->getHeight()) * 0.5f + offsetY,
        static_cast<float>(std::sin(first)),
        static_cast<float>(-std::cos(first)),
        static_cast<float>(-std::sin(second)),
        static_cast<float>(std::cos(second)),
        static_cast<float>(std::max(softEdge, 0) + 1),
        0.0f,
    };
    auto& shader = sweepAngle < 180.0f ? narrowShader_ : wideShader_;
    multiplyByPassAlpha(*image, shader.get(), constants_.upload(block));
}

} // namespace Effect
