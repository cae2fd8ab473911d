/*
 * Replaces one picture with a grid of separately drawn pieces. filterVideo fixes the grid size,
 * rescales the object's instance numbering, then copies out and draws one cell after another. The
 * numbering must change before the first drawInstance call, which is handed the same object.
 */
#include "effect/filter/ObjectDivide.h"

#include "effect/filter/FilterPass.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>

namespace Effect {

ObjectDivide::ObjectDivide() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"配置";
}

std::shared_ptr<EffectBase> ObjectDivide::create()
{
    return std::make_shared<ObjectDivide>();
}

std::unique_ptr<Media::ResourceBuffer> ObjectDivide::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    if (!image || image->isEmpty())
        return image;
    const auto width = static_cast<std::int64_t>(image->getWidth());
    const auto height = static_cast<std::int64_t>(image->getHeight());
    // std::clamp needs an upper bound of at least 1, so an empty picture has to be turned away
    // first. A setting of 10 on a picture 4 pixels wide gives 4.
    const auto count = [](double value, std::int64_t pixels) {
        return std::clamp<std::int64_t>(std::lround(value), 1, std::min<std::int64_t>(100, pixels));
    };
    const std::int64_t nx = count(columns.getLimitedValue(object), width);
    const std::int64_t ny = count(rows.getLimitedValue(object), height);

    const auto pieces = static_cast<std::int32_t>(nx * ny);
    object.characterCount *= pieces;
    // Index 2 with 6 pieces becomes 12, leaving 12 to 17 for this object's pieces.
    object.characterIndex *= pieces;
    for (std::int64_t j = 0; j < ny; ++j) {
        // Neighbouring cells compute their common edge by the same formula, so they meet without
        // gap or overlap: 10 pixels in 3 parts split into 3, 3 and 4.
        const std::int64_t y0 = j * height / ny;
        const std::int64_t h = (j + 1) * height / ny - y0;
        for (std::int64_t i = 0; i < nx; ++i) {
            const std::int64_t x0 = i * width / nx;
            const std::int64_t w = (i + 1) * width / nx - x0;
            auto piece =
                Media::ResourceBuffer::makeForOverwrite(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
            piece->copyRegionFrom(*image, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                  static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
            // The offset runs from the picture's centre to the piece's centre: -3.5, -0.5 and 3
            // for that split.
            drawInstance(object, this, std::move(piece), (w - width) * 0.5 + x0, (h - height) * 0.5 + y0);
        }
    }
    object.keepTransform = 1;
    object.updateAnchor(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    return nullptr;
}

} // namespace Effect
