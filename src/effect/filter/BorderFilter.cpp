/*
 * Grows a picture by a border and lays the picture back on top. filterVideo rounds the items, has
 * createBorder draw the border alone into a larger target, then draws the picture centred over it.
 * createBorder sums texels directly for small sizes and takes wider, fewer steps for large ones,
 * so the work per texel stays bounded. The constants and their GPU buffer sit in a resource shared
 * between instances, so each call rewrites them before drawing.
 */
#include "effect/filter/BorderFilter.h"

#include "cache/CacheService.h"
#include "cache/VramCache.h"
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

// A description and a wildcard, each closed by a NUL; the literal's own terminator adds the second
// closing NUL that Windows file dialog filters end with.
constexpr wchar_t kPatternFilter[] = L"ImageFile (*.*)\0*.*\0";

} // namespace

std::shared_ptr<Media::ResourceBuffer> patternFromCache(Cache::CacheService* cache, const std::wstring& path)
{
    if (path.empty() || !cache)
        return nullptr;
    return cache->getVramCache().getResourceBuffer(path);
}

BorderFilter::CommonResource::CommonResource()
{
    loadFilterShader(shaders[0], "borderDirectShader");
    loadFilterShader(shaders[1], "borderSampledShader");
    loadFilterShader(shaders[2], "borderDirectPatternShader");
    loadFilterShader(shaders[3], "borderSampledPatternShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

BorderFilter::BorderFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), pattern(items, L"パターン画像", kPatternFilter, L"")
{
    category = L"装飾";
}

std::shared_ptr<EffectBase> BorderFilter::create()
{
    return std::make_shared<BorderFilter>();
}

void BorderFilter::createResource()
{
    // Dropped first, so that the pointer stays empty when filter resources are unavailable and no
    // earlier set is kept.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void BorderFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<BorderFilter&>(prototype).resource_;
}

void BorderFilter::prepareVideo(Render::RenderObject&)
{
    if (!pattern.path.empty() && getCacheService())
        getCacheService()->getVramCache().preload(pattern.path);
}

bool BorderFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const Media::ColorF colour = color.getColor(&object);
    // Size and blur are rounded exactly as filterVideo rounds them, so 5.2 and 5 share one key.
    // The \x1f separators keep neighbouring values from running together, as 1 and 23 would with
    // 12 and 3.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, std::lround(size.getLimitedValue(object)),
                       std::lround(blur.getLimitedValue(object)), colour.r, colour.g, colour.b, pattern.path);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> BorderFilter::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    const auto s = static_cast<std::int32_t>(std::lround(size.getLimitedValue(object)));
    // Besides skipping needless work, this keeps a size of 0 away from createBorder, which divides
    // by it.
    if (s <= 0)
        return image;
    auto border = createBorder(*image, s, static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object))),
                               color.getColor(&object), pattern.path);
    // The picture over its border, s pixels in from each edge.
    const auto half = [](std::uint32_t from, std::uint32_t to) {
        // Signed arithmetic is needed because the border is the larger side and an unsigned
        // difference would wrap: 100 against 110 gives -5. The real difference is used rather than
        // s, since createBorder may cap the grown side.
        return static_cast<std::int32_t>((static_cast<std::int64_t>(from) - static_cast<std::int64_t>(to)) / 2);
    };
    drawExpand(*border, *image, half(image->getWidth(), border->getWidth()),
               half(image->getHeight(), border->getHeight()), 0);
    return border;
}

// Picks one of four shaders from two choices, direct or sampled and plain or patterned. A pattern
// the cache cannot give falls back to the plain colour.
std::unique_ptr<Media::ResourceBuffer> BorderFilter::createBorder(const Media::ResourceBuffer& image, std::int32_t s,
                                                                  std::int32_t blurAmount, const Media::ColorF& colour,
                                                                  const std::wstring& patternPath)
{
    requireFilterResource(resource_.get(), "Effect::BorderFilter::createBorder");
    const std::shared_ptr<Media::ResourceBuffer> patternImage = patternFromCache(getCacheService(), patternPath);
    const std::uint32_t w = image.getWidth();
    const std::uint32_t h = image.getHeight();
    const auto grown = [s](std::uint32_t side) {
        return std::min<std::uint32_t>(side + 2 * static_cast<std::uint32_t>(s), Media::ResourceBuffer::maxSide);
    };
    auto target = Media::ResourceBuffer::makeForOverwrite(grown(w), grown(h));
    auto& c = resource_->constants;
    // Clears what an earlier call left; the direct branch, for one, sets neither step nor ratio.
    c = {};
    c.color[0] = colour.r;
    c.color[1] = colour.g;
    c.color[2] = colour.b;
    c.color[3] = colour.a;
    if (s <= kDirectLimit) {
        c.offset[0] = c.offset[1] = static_cast<float>(-s);
        c.range = s;
        c.inverseRange = 1.0f / static_cast<float>(s);
        // Blur widens the limit from 1 at 0 % to 1 + s at 100 %, and the square is what gets
        // stored: size 5 with blur 5 gives 1.25, stored as 1.5625.
        const float soft = 1.0f + static_cast<float>(s) * static_cast<float>(blurAmount) / 100.0f;
        c.limit = soft * soft;
        resource_->constantBuffer.update(&c);
        // The two-picture draw takes no constant buffer argument, so the buffer has to be bound
        // beforehand for the pattern shader.
        bindPixelConstants(resource_->constantBuffer);
        // Each texel reads the (2s + 1)² texels around it: drawn in strips
        // that stop when the frame is abandoned, as the sampled pass below.
        const auto reads = static_cast<std::uint64_t>(2 * s + 1) * static_cast<std::uint64_t>(2 * s + 1);
        if (patternImage)
            resource_->shaders[2].drawResource2ToResourceInPieces(*target, image, *patternImage, nullptr, reads);
        else
            resource_->shaders[0].drawResourceToResourceInPieces(*target, image, resource_->constantBuffer, nullptr,
                                                                 reads);
        return target;
    }
    // Sampled from a reduced copy: r steps on each side span the border and
    // the texels the reduction merged.
    const std::int32_t k = s / kDirectLimit + 1;
    // Equals s / k rounded down, plus 1, and never exceeds 40, so the reads per texel stay within
    // 81 squared. Size 41 gives k 2 and r 21, size 79 gives k 2 and r 40, size 80 gives k 3 and r
    // 27.
    const std::int32_t r = (s + k) / k;
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    const auto fr = static_cast<float>(r);
    c.range = r;
    c.inverseRange = 1.0f / fr;
    c.ratio[0] = 1.0f / fw;
    c.ratio[1] = 1.0f / fh;
    // r steps together cover the size plus 2 (k - 1) texels: size 41 with k 2 gives a reach of 43
    // original texels, split into 21 steps.
    const auto reach = static_cast<float>(2 * (k - 1) + s);
    c.step[0] = reach / fw / fr;
    c.step[1] = reach / fh / fr;
    // In texture coordinates, which hold for the reduced copy as well: the first term moves from
    // the grown target back to the picture, the second goes r steps further to the first sample.
    // For a width of 100, size 41 and reach 43 this is -0.41 - 0.43 = -0.84.
    c.offset[0] = -static_cast<float>(s) / fw - c.step[0] * fr;
    c.offset[1] = -static_cast<float>(s) / fh - c.step[1] * fr;
    const float soft = 1.0f + fr * static_cast<float>(blurAmount) / 100.0f;
    c.limit = soft * soft;
    resource_->constantBuffer.update(&c);
    bindSampler0(0);
    bindPixelConstants(resource_->constantBuffer);
    const auto reads = static_cast<std::uint64_t>(2 * r + 1) * static_cast<std::uint64_t>(2 * r + 1);
    if (patternImage) {
        resource_->shaders[3].drawResource2ToResourceInPieces(*target, image, *patternImage, nullptr, reads);
    } else {
        // reduceImage draws with the shader list's constant buffer in between, so the draw below
        // passes this filter's own buffer again instead of relying on the binding above.
        const std::unique_ptr<Media::ResourceBuffer> small = reduceImage(image, k);
        resource_->shaders[1].drawResourceToResourceInPieces(*target, *small, resource_->constantBuffer, nullptr,
                                                             reads);
    }
    return target;
}

std::unique_ptr<Media::ResourceBuffer> BorderFilter::reduceImage(const Media::ResourceBuffer& image, std::int32_t k)
{
    Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
    const auto factor = static_cast<std::uint32_t>(k);
    const std::uint32_t w = image.getWidth();
    const std::uint32_t h = image.getHeight();
    // Rounded up so that a partial last group keeps a texel: 101 rows at factor 2 become 51.
    const std::uint32_t reducedHeight = (h + factor - 1) / factor;
    const std::uint32_t reducedWidth = (w + factor - 1) / factor;
    shaders.constants = {};
    shaders.constants.setInt(0, k);
    shaders.constants.setInt(1, 0);
    shaders.uploadConstants();
    // Two passes, rows first, so the horizontal pass only has the reduced rows left to process.
    // The same constants serve both.
    auto columns = Media::ResourceBuffer::makeForOverwrite(w, reducedHeight);
    shaders.boxShrinkVerticalShader.drawResourceToResource(*columns, image, shaders.constantBuffer, nullptr);
    auto reduced = Media::ResourceBuffer::makeForOverwrite(reducedWidth, reducedHeight);
    shaders.boxShrinkHorizontalShader.drawResourceToResource(*reduced, *columns, shaders.constantBuffer, nullptr);
    return reduced;
}

} // namespace Effect
