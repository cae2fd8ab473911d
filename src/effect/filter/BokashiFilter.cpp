#include "effect/filter/BokashiFilter.h"

#include "media/ResourceBuffer.h"

#include <algorithm>
#include <cmath>

namespace Shader::Code {
extern const BuiltInShader bokashiHorizontalShader;
extern const BuiltInShader bokashiVerticalShader;
} // namespace Shader::Code

namespace Effect {

BokashiFilter::BokashiFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      horizontalShader_(Shader::Code::bokashiHorizontalShader),
      verticalShader_(Shader::Code::bokashiVerticalShader)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BokashiFilter::create()
{
    return std::make_shared<BokashiFilter>();
}

std::unique_ptr<Media::ResourceBuffer>& BokashiFilter::drawBlur(std::unique_ptr<Media::ResourceBuffer>& output,
                                                                std::unique_ptr<Media::ResourceBuffer> input,
                                                                std::int32_t range, float aspect, std::int32_t mode)
{
    (void)mode;
    if (range <= 0 || !input) {
        output = std::move(input);
        return output;
    }
    aspect = std::clamp(aspect, -1.0f, 1.0f);
    const float scaleX = aspect < 0 ? 1.0f + aspect : 1.0f;
    const float scaleY = aspect > 0 ? 1.0f - aspect : 1.0f;
    const std::int32_t radiusX = static_cast<std::int32_t>(std::lround(range * scaleX));
    const std::int32_t radiusY = static_cast<std::int32_t>(std::lround(range * scaleY));

    const std::uint32_t width = input->getWidth();
    const std::uint32_t height = input->getHeight();
    const std::uint32_t format = input->getFormat();
    if (!output || output->getWidth() != width || output->getHeight() != height)
        output = std::make_unique<Media::ResourceBuffer>(width, height, format);

    Media::ResourceBuffer middle(width, height, format);
    const std::int32_t horizontal[4] = {radiusX, 0, 0, 0};
    horizontalShader_.get().drawResourceToResource(middle, *input, constants_.upload(horizontal), nullptr);
    const std::int32_t vertical[4] = {radiusY, 0, 0, 0};
    verticalShader_.get().drawResourceToResource(*output, middle, constants_.upload(vertical), nullptr);
    return output;
}

} // namespace Effect
