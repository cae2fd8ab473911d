/*
 * Repeats a picture in a grid by drawing one quad whose texture coordinates run past 1 under a
 * wrapping sampler. filterVideo either draws the whole grid into one large target and returns it,
 * or draws a single shifted tile and passes a copy of it to drawInstance for each cell. Both ways
 * go through drawRepeated, which sets the pipeline state it needs on each call. In the second way
 * the object's instance numbers are scaled before the first copy is drawn, and no image is
 * returned.
 */
#include "effect/filter/ImageLoop.h"

#include "effect/filter/FilterPass.h"

#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "shader/BlendStateList.h"
#include "shader/RasterizerStateList.h"
#include "shader/SamplerStateList.h"
#include "shader/ShaderList.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr std::size_t kSamplerWrap = 2;
constexpr std::size_t kBlendOver = 0;
constexpr std::size_t kRasterizerNoCulling = 0;

// Rounds before clamping, so 2.5 becomes 3 and 0.3 becomes 0 and then 1; the result never falls
// below 1, which keeps the target's size from becoming zero.
std::int32_t roundedCount(double value)
{
    return static_cast<std::int32_t>(std::clamp(std::lround(value), 1L, 100L));
}

} // namespace

ImageLoop::ImageLoop() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"配置";
}

std::shared_ptr<EffectBase> ImageLoop::create()
{
    return std::make_shared<ImageLoop>();
}

void ImageLoop::drawRepeated(Media::ResourceBuffer& target, Media::ResourceBuffer& image, float u0, float v0, float u1,
                             float v1)
{
    // Held until the draw is done, so the state bound below and the draw that relies on it stay
    // together.
    Media::Direct3DService::Lock lock(*direct3D->device);
    direct3D->bindPixelSampler0((*samplerStateList)[kSamplerWrap].createResource());
    direct3D->bindBlendState((*blendStateList)[kBlendOver].createResource());
    direct3D->bindRasterizerState((*rasterizerStateList)[kRasterizerNoCulling].createResource());
    direct3D->bindVertexShader(&shaderList->positionUvVertexShader);
    direct3D->bindPixelShader(&shaderList->sampleShader);
    // Corners in clip space, bottom-left, bottom-right, top-right, top-left;
    // (u0, v0) lands on the target's top-left pixel.
    Media::VertexListQuadPosUv quad;
    // Clip space has y up while v runs down, hence v1 on the bottom corners and v0 on the top
    // ones.
    quad.vertices = {{-1.0f, -1.0f, 0.0f, u0, v1, 1.0f, 0.0f},
                     {1.0f, -1.0f, 0.0f, u1, v1, 1.0f, 0.0f},
                     {1.0f, 1.0f, 0.0f, u1, v0, 1.0f, 0.0f},
                     {-1.0f, 1.0f, 0.0f, u0, v0, 1.0f, 0.0f}};
    direct3D->setRenderTargetResource(target);
    drawWithShaderResource(&image, quad);
}

std::unique_ptr<Media::ResourceBuffer> ImageLoop::filterVideo(Render::RenderObject& object,
                                                              std::unique_ptr<Media::ResourceBuffer> image)
{
    if (!image || image->isEmpty())
        return image;
    const std::int32_t nx = roundedCount(columns.getLimitedValue(object));
    const std::int32_t ny = roundedCount(rows.getLimitedValue(object));
    const auto ox = static_cast<float>(offsetX.getValue(object));
    const auto oy = static_cast<float>(offsetY.getValue(object));
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();

    if (!separate.value) {
        // The draw blends over what the target already holds, so this uses the plain constructor
        // and not makeForOverwrite.
        auto target = std::make_unique<Media::ResourceBuffer>(width * static_cast<std::uint32_t>(nx),
                                                              height * static_cast<std::uint32_t>(ny));
        // Up to 16384 x 16384 texels: drawn in strips that stop when the frame
        // is abandoned.
        Media::Direct3DService::WorkPieces::drawInStrips(*target, 1, [&] {
            // One texture unit covers one picture: 3 columns with an offset of 0.25 span u from
            // 0.25 to 3.25 over three picture widths.
            drawRepeated(*target, *image, ox, oy, static_cast<float>(nx) + ox, static_cast<float>(ny) + oy);
        });
        return target;
    }

    const std::int32_t tiles = nx * ny;
    object.characterCount *= tiles;
    // Leaves room for the tiles of each instance: with 6 tiles, index 2 of 5 becomes 12 of 30 and
    // the next instance starts at 18.
    object.characterIndex *= tiles;
    Media::ResourceBuffer tile(width, height);
    // Wrapping makes the grid's cells identical, so one period starting at the offset serves for
    // all of them.
    drawRepeated(tile, *image, ox, oy, ox + 1.0f, oy + 1.0f);
    // The tile now holds all that the copies need, so the input is released before they are made.
    image.reset();
    // The break below leaves just the current row; later rows test the signal again at their first
    // column.
    for (std::int32_t j = 0; j < ny; ++j) {
        for (std::int32_t i = 0; i < nx; ++i) {
            // Up to 10000 copies of the picture: an abandoned frame makes no
            // more of them.
            if (Render::AbandonSignal::isCurrentSet())
                break;
            auto copy = Media::ResourceBuffer::makeForOverwrite(width, height);
            copy->copyRegionFrom(tile, 0, 0, width, height);
            // Places are relative to the grid's centre: 3 columns of width 100 give −100, 0 and
            // 100, and 2 columns give −50 and 50. The 0.5 makes the arithmetic floating point; in
            // integers the unsigned width would wrap the negative places.
            drawInstance(object, this, std::move(copy), (i - (nx - 1) * 0.5) * width, (j - (ny - 1) * 0.5) * height);
        }
    }
    object.keepTransform = 1;
    // Takes the size of the whole grid, not of one tile.
    object.updateAnchor(static_cast<std::int32_t>(width) * nx, static_cast<std::int32_t>(height) * ny);
    return nullptr;
}

} // namespace Effect
