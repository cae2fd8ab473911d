/*
 * Draws a frame line around a picture in a single shader pass. The shaders, the constant buffer
 * and its CPU copy live in one resource that instances share, so filterVideo fills the constants
 * and uploads them right before it draws. It picks the plain or the pattern shader by whether the
 * cache yields an image. prepareVideo requests that image earlier, and describeVideo writes the
 * settings that shape the result into a key.
 */
#include "effect/filter/FrameLineFilter.h"

#include "cache/CacheService.h"
#include "cache/VramCache.h"
#include "effect/filter/BorderFilter.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr wchar_t kFramePatternFilter[] = L"ImageFile (*.*)\0*.*\0";

} // namespace

FrameLineFilter::CommonResource::CommonResource()
{
    loadFilterShader(shaders[0], "frameLineShader");
    loadFilterShader(shaders[1], "frameLinePatternShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

FrameLineFilter::FrameLineFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      pattern(items, L"パターン画像", kFramePatternFilter, L"")
{
    category = L"装飾";
}

std::shared_ptr<EffectBase> FrameLineFilter::create()
{
    return std::make_shared<FrameLineFilter>();
}

void FrameLineFilter::createResource()
{
    // Dropped first, so that without GPU services the pointer stays null and filterVideo stops at
    // its resource check.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void FrameLineFilter::shareResource(EffectBase& prototype)
{
    // The cast to a reference throws when the prototype is of another type. Copying the pointer
    // shares the constants as well as the shaders.
    resource_ = dynamic_cast<FrameLineFilter&>(prototype).resource_;
}

void FrameLineFilter::prepareVideo(Render::RenderObject&)
{
    if (!pattern.path.empty() && getCacheService())
        getCacheService()->getVramCache().preload(pattern.path);
}

bool FrameLineFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The values are rounded as in filterVideo, so settings that draw alike give the same key. The
    // separator keeps neighbours apart: 1 and 23 must not read like 12 and 3.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, std::lround(x.getLimitedValue(object)),
                       std::lround(y.getLimitedValue(object)), std::lround(size.getLimitedValue(object)),
                       std::lround(roundness.getLimitedValue(object)), color.red, color.green, color.blue, pattern.path);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> FrameLineFilter::filterVideo(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::ResourceBuffer> image)
{
    const auto s = static_cast<std::int64_t>(std::lround(size.getLimitedValue(object)));
    // The margin includes the line itself: X 5 and size 10 give 15, so a picture 100 wide grows to
    // 130.
    const std::int64_t mx = std::lround(x.getLimitedValue(object)) + s;
    const std::int64_t my = std::lround(y.getLimitedValue(object)) + s;
    const std::int64_t w = image->getWidth();
    const std::int64_t h = image->getHeight();
    const std::int64_t targetWidth = std::min<std::int64_t>(w + 2 * mx, Media::ResourceBuffer::maxSide);
    const std::int64_t targetHeight = std::min<std::int64_t>(h + 2 * my, Media::ResourceBuffer::maxSide);
    // A negative margin can use up the picture: 100 wide with a margin of -60 gives -20, and there
    // is nothing to draw.
    if (targetWidth <= 0 || targetHeight <= 0)
        return nullptr;
    requireFilterResource(resource_.get(), "Effect::FrameLineFilter::filterVideo");
    // A corner cannot take more than half of the shorter side: on a 130 by 80 target a roundness
    // of 50 becomes 40.
    const std::int64_t radius = std::min(
        {static_cast<std::int64_t>(std::lround(roundness.getLimitedValue(object))), targetWidth / 2, targetHeight / 2});

    auto& c = resource_->constants;
    // 枠色's own bytes: the extended colour settings do not apply here.
    c.color[0] = static_cast<float>(color.red) / 255.0f;
    c.color[1] = static_cast<float>(color.green) / 255.0f;
    c.color[2] = static_cast<float>(color.blue) / 255.0f;
    c.color[3] = 1.0f;
    c.center[0] = static_cast<float>(targetWidth) * 0.5f;
    c.center[1] = static_cast<float>(targetHeight) * 0.5f;
    // For 100 grown to 130 this is -15, so target pixel 15 meets the picture's pixel 0.
    c.offset[0] = static_cast<float>(w - targetWidth) * 0.5f;
    c.offset[1] = static_cast<float>(h - targetHeight) * 0.5f;
    // Half a pixel more than half the grown width: 100 with a margin of 15 gives 65.5. It uses the
    // margin as set, even where maxSide has cut the target.
    c.dist[0] = static_cast<float>(w + 1) * 0.5f + static_cast<float>(mx);
    c.dist[1] = static_cast<float>(h + 1) * 0.5f + static_cast<float>(my);
    c.radius = static_cast<float>(radius);
    c.len = static_cast<float>(s);
    resource_->constantBuffer.update(&c);

    auto target = Media::ResourceBuffer::makeForOverwrite(static_cast<std::uint32_t>(targetWidth),
                                                          static_cast<std::uint32_t>(targetHeight));
    const std::shared_ptr<Media::ResourceBuffer> patternImage = patternFromCache(getCacheService(), pattern.path);
    if (patternImage) {
        // The draw with two sources takes no constants, so they have to be bound beforehand.
        bindPixelConstants(resource_->constantBuffer);
        resource_->shaders[1].drawResource2ToResource(*target, *image, *patternImage, nullptr);
    } else {
        resource_->shaders[0].drawResourceToResource(*target, *image, resource_->constantBuffer, nullptr);
    }
    return target;
}

} // namespace Effect
