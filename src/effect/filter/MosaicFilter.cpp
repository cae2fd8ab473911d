/*
 * Averages the picture into a small image with one texel per block, then enlarges that image back
 * to the picture's size. The grid from gridOf ties the passes together: it sizes the two
 * intermediate buffers and supplies the offsets for shrinking and expanding. All three passes read
 * the shader list's one constant buffer, so each upload has to come directly before its draw.
 */
#include "effect/filter/MosaicFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

namespace {

// Used for both the key and the drawing, so the two round alike.
std::int32_t blockSize(const EffectItemNumber& item, Render::RenderObject& object)
{
    return static_cast<std::int32_t>(std::lround(item.getLimitedValue(object)));
}

} // namespace

MosaicFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "mosaicShader");
}

MosaicFilter::MosaicFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"加工";
}

std::shared_ptr<EffectBase> MosaicFilter::create()
{
    return std::make_shared<MosaicFilter>();
}

void MosaicFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void MosaicFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<MosaicFilter&>(prototype).resource_;
}

// Needs n > 0, since it divides by n. The offset is half the picture modulo n, which puts a block
// edge on the centre. For width 100 and n = 12 there are 8 + 2 = 10 columns and offsetX is 100 %
// 24 / 2 = 2: the columns start at -10, 2, 14 and so on up to 98, leaving two visible pixels at
// either end.
MosaicFilter::Grid MosaicFilter::gridOf(std::uint32_t width, std::uint32_t height, std::int32_t n)
{
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    Grid grid{};
    grid.columns = static_cast<std::uint32_t>(w / n + 2);
    grid.rows = static_cast<std::uint32_t>(h / n + 2);
    grid.offsetX = static_cast<std::int32_t>(w % (2 * n) / 2);
    grid.offsetY = static_cast<std::int32_t>(h % (2 * n) / 2);
    return grid;
}

bool MosaicFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    key += fmt::format(L"{}\x1f{}", kName, blockSize(size, object));
    return true;
}

std::unique_ptr<Media::ResourceBuffer> MosaicFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::MosaicFilter::filterVideo");
    const std::int32_t n = blockSize(size, object);
    // A block of one pixel is its own average, so the input goes back as it is.
    if (n < 2)
        return image;
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    const Grid grid = gridOf(width, height, n);
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;

    // Rows first, then columns: one texel per block, the edge rows and
    // columns standing in beyond the picture.
    shaders.constants = {};
    shaders.constants.setInt(0, n);
    // Block row 0 starts one block before the first whole one, at or above the picture's top edge.
    shaders.constants.setInt(1, grid.offsetY - n);
    shaders.uploadConstants();
    auto rows = Media::ResourceBuffer::makeForOverwrite(width, grid.rows);
    shaders.boxShrinkVerticalShader.drawResourceToResource(*rows, *image, shaders.constantBuffer, nullptr);

    // Only the start changes for the columns; the block length in constant 0 still holds.
    shaders.constants.setInt(1, grid.offsetX - n);
    shaders.uploadConstants();
    auto blocks = Media::ResourceBuffer::makeForOverwrite(grid.columns, grid.rows);
    shaders.boxShrinkHorizontalShader.drawResourceToResource(*blocks, *rows, shaders.constantBuffer, nullptr);

    shaders.constants = {};
    // The shift from picture to grid, the negated start of column 0. With n = 12 and offsetX = 2
    // it is 10: pixel 1 gives 11 / 12, still column 0, and pixel 2 gives 12 / 12, column 1.
    shaders.constants.setFloat(0, static_cast<float>(n - grid.offsetX));
    shaders.constants.setFloat(1, static_cast<float>(n - grid.offsetY));
    shaders.constants.setFloat(2, static_cast<float>(n));
    shaders.uploadConstants();
    auto target = Media::ResourceBuffer::makeForOverwrite(width, height);
    resource_->pixelShader.drawResourceToResource(*target, *blocks, shaders.constantBuffer, nullptr);
    return target;
}

} // namespace Effect
