/*
 * Blurs a picture with a kernel drawn from a figure, so that bright spots spread into that shape.
 * filterVideo runs in three stages: an exponential pass that lifts bright texels, the kernel pass,
 * and a logarithm pass that undoes the first. Small kernels read the picture directly; larger ones
 * read a shrunken copy made by reduce, with a kernel of fewer cells from makeKernel. The
 * exponential, shrink and logarithm passes share one constant block in the ShaderList, so each
 * must load its own values just before drawing. createResource or shareResource has to supply the
 * kernel shaders first.
 */
#include "effect/filter/BokehFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>

namespace Effect {

namespace {

// The order is fixed by the indices in filterVideo: 0 and 1 are the direct pass without and with
// fixedSize, 2 is the reduced pass for both.
constexpr const char* kShaderNames[3] = {"bokehDirectGrowShader", "bokehDirectFixedShader", "bokehReducedShader"};

} // namespace

BokehFilter::CommonResource::CommonResource()
{
    for (std::size_t i = 0; i < pixelShader.size(); ++i)
        loadFilterShader(pixelShader[i], kShaderNames[i]);
    constantBuffer.create(nullptr, sizeof(Constants));
}

BokehFilter::BokehFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"ぼかし";
}

std::shared_ptr<EffectBase> BokehFilter::create()
{
    return std::make_shared<BokehFilter>();
}

void BokehFilter::createResource()
{
    // Reset before the check, so a failed check leaves no resource from an earlier call.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BokehFilter::shareResource(EffectBase& prototype)
{
    // Instances end up sharing one constants block and buffer, and a prototype of another type
    // makes the cast throw.
    resource_ = dynamic_cast<BokehFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> BokehFilter::makeKernel(std::uint32_t side) const
{
    // Stays null without a figure list. The result can also be null or empty after both attempts,
    // so callers have to test for both.
    std::unique_ptr<Media::ResourceBuffer> kernel;
    if (!figureList)
        return kernel;
    figureList->createMaskImage(kernel, shape.index, nullptr, side, side);
    // Second try with the fallback figure, for a chosen shape that yields no image.
    if (!kernel || kernel->isEmpty())
        figureList->createMaskImage(kernel, kFallbackFigure, nullptr, side, side);
    return kernel;
}

std::unique_ptr<Media::ResourceBuffer> BokehFilter::reduce(const Media::ResourceBuffer& picture,
                                                           std::int32_t factor) const
{
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // Overwrites the constants that the exponential pass used, slot 0 now holding the factor as an
    // integer. A later pass cannot rely on the earlier values.
    shaders.constants = {};
    shaders.constants.setInt(0, factor);
    shaders.constants.setInt(1, 0);
    shaders.uploadConstants();
    const auto step = static_cast<std::uint32_t>(factor);
    const std::uint32_t width = picture.getWidth();
    const std::uint32_t height = picture.getHeight();
    // Divides rounding up, so a partial block at the edge keeps a texel: 101 rows at factor 3
    // become 34. Rows are shrunk first, then columns, each pass reading the smaller result of the
    // one before.
    auto columns = Media::ResourceBuffer::makeForOverwrite(width, (height + step - 1) / step);
    shaders.boxShrinkVerticalShader.drawResourceToResource(*columns, picture, shaders.constantBuffer, nullptr);
    auto reduced = Media::ResourceBuffer::makeForOverwrite((width + step - 1) / step, columns->getHeight());
    shaders.boxShrinkHorizontalShader.drawResourceToResource(*reduced, *columns, shaders.constantBuffer, nullptr);
    return reduced;
}

std::unique_ptr<Media::ResourceBuffer> BokehFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::BokehFilter::filterVideo");
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    // Brightness emphasis, as in ぼかし: the kernel averages e^(base × c + 1).
    // It runs at 光の強さ 0 too (base 1).
    const float base = static_cast<float>(lightStrength.getLimitedValue(object)) * 0.15f + 1.0f;
    shaders.constants = {};
    shaders.constants.setFloat(0, base);
    shaders.uploadConstants();
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    auto emphasised = Media::ResourceBuffer::makeForOverwrite(width, height);
    shaders.expShader.drawResourceToResourceInPieces(*emphasised, *image, shaders.constantBuffer, nullptr, 1);
    // The size was saved above and nothing reads the original again, so its memory is given back
    // before the larger targets are made.
    image.reset();

    // Rounds halves away from zero. describeVideo rounds the same way, and the two must stay in
    // step.
    const auto radius = static_cast<std::int32_t>(std::lround(range.getLimitedValue(object)));
    std::unique_ptr<Media::ResourceBuffer> blurred;
    if (radius <= 0) {
        // Without a radius the emphasised picture goes straight to the logarithm pass at its own
        // size.
        blurred = std::move(emphasised);
    } else {
        const std::uint32_t grow = fixedSize.value ? 0u : 2u * static_cast<std::uint32_t>(radius);
        // Growth is one radius per side, so radius 10 adds 20. The target may stay undrawn when
        // there is no kernel, which is why it is not made with makeForOverwrite.
        blurred = std::make_unique<Media::ResourceBuffer>(width + grow, height + grow);
        // Read back from the buffer, which may hold less than was asked for, so that the offsets
        // fit the real target.
        const float targetWidth = static_cast<float>(blurred->getWidth());
        const float targetHeight = static_cast<float>(blurred->getHeight());
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        const std::int32_t diameter = 2 * radius + 1;
        auto& constants = resource_->constants;
        // The kernel's half-size enters offset x with a minus sign and
        // offset y with a plus sign: column i lies R − i to the left of the
        // pixel, row j R − j below it, so a texel spreads into the figure
        // mirrored left to right and upright.
        if (diameter <= kDirectLimit) {
            // Offsets here are in pixels. Radius 2 has diameter 5; a width and height of 100
            // growing to 104 give −4.5 across and 0.5 down.
            constants.offset[0] = (w - static_cast<float>(diameter) - targetWidth) * 0.5f;
            constants.offset[1] = (h - targetHeight + static_cast<float>(diameter)) * 0.5f;
            constants.sampleNum = diameter;
            auto kernel = makeKernel(static_cast<std::uint32_t>(diameter));
            // A kernel no figure draws gives a transparent image, as one
            // whose cells are all transparent does.
            if (kernel && !kernel->isEmpty()) {
                resource_->constantBuffer.update(&constants);
                bindPixelConstants(resource_->constantBuffer);
                // Each texel reads diameter² cells of the kernel and of the
                // picture; drawn in strips that stop when the frame is
                // abandoned, as the reduced kernel's pass below.
                resource_->pixelShader[fixedSize.value ? 1 : 0].drawResource2ToResourceInPieces(
                    *blurred, *emphasised, *kernel, nullptr,
                    2 * static_cast<std::uint64_t>(diameter) * static_cast<std::uint64_t>(diameter));
            }
        } else {
            // The factor is always above diameter / kDirectLimit, which keeps cells from exceeding
            // kDirectLimit. Were the limit 100, diameter 201 would give factor 3 and 68 cells.
            const std::int32_t factor = diameter / kDirectLimit + 1;
            const std::int32_t cells = (factor + diameter) / factor;
            const float fx = (w - targetWidth) * 0.5f;
            const float fy = (h - targetHeight) * 0.5f;
            auto reducedImage = reduce(*emphasised, factor);
            emphasised.reset();
            // One cell covers factor source pixels. This branch works in fractions of the
            // picture's size, not in pixels as the direct one does, so the offsets below are
            // divided by w and h as well.
            const float stepX = static_cast<float>(factor) / w;
            const float stepY = static_cast<float>(factor) / h;
            constants.ratio[0] = 1.0f / w;
            constants.ratio[1] = 1.0f / h;
            constants.step[0] = stepX;
            constants.step[1] = stepY;
            constants.offset[0] = fx / w - static_cast<float>(cells - 1) * stepX * 0.5f;
            constants.offset[1] = static_cast<float>(cells + 1) * stepY * 0.5f + fy / h;
            constants.sampleNum = cells;
            auto kernel = makeKernel(static_cast<std::uint32_t>(cells));
            if (kernel && !kernel->isEmpty()) {
                resource_->constantBuffer.update(&constants);
                bindPixelConstants(resource_->constantBuffer);
                // One shader serves both settings here, so fixedSize selects the sampler where the
                // direct branch selects the shader.
                bindSampler0(fixedSize.value ? 1 : 0);
                resource_->pixelShader[2].drawResource2ToResourceInPieces(
                    *blurred, *reducedImage, *kernel, nullptr,
                    2 * static_cast<std::uint64_t>(cells) * static_cast<std::uint64_t>(cells));
            }
        }
    }

    // Loaded afresh because reduce may have replaced the block since the exponential pass. 1 /
    // base has to come from the same base used there, or the colours would not return to their
    // scale.
    shaders.constants = {};
    shaders.constants.setFloat(0, 1.0f / base);
    shaders.uploadConstants();
    auto restored = Media::ResourceBuffer::makeForOverwrite(blurred->getWidth(), blurred->getHeight());
    shaders.logShader.drawResourceToResourceInPieces(*restored, *blurred, shaders.constantBuffer, nullptr, 1);
    return restored;
}

bool BokehFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The separator keeps neighbouring values apart, so 1 then 12 differs from 11 then 2. Strength
    // goes in unrounded because filterVideo uses it unrounded. An item added to the drawing has to
    // be added here too, or different pictures would share a key.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, std::lround(range.getLimitedValue(object)),
                       lightStrength.getLimitedValue(object), shape.index, shape.path, fixedSize.value ? 1 : 0);
    return true;
}

} // namespace Effect
