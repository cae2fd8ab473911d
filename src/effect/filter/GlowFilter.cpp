/*
 * Extracts the bright parts of a picture, tints them, spreads them as a soft blur or as straight
 * streaks onto a canvas, and draws the picture back in unless only the light is wanted. The blurs
 * are borrowed from the registry's blur prototype, while the streaks use this filter's own shader
 * and constants, which instances share. For the streak forms, streaks turns the shape into angles
 * and lengths and drawStreak draws them one by one from the same light image.
 */
#include "effect/filter/GlowFilter.h"

#include "effect/EffectSourceTables.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

EffectItemSelect::SharedList& shapeList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::glowShape());
    return list;
}

} // namespace

GlowFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "glowStreakShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

GlowFilter::GlowFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video), shape(items, L"形状", 1, shapeList())
{
    lightColor.unset = true;
    category = L"光効果";
}

std::shared_ptr<EffectBase> GlowFilter::create()
{
    return std::make_shared<GlowFilter>();
}

void GlowFilter::createResource()
{
    // Without GPU services the pointer stays null, and filterVideo then fails at its resource
    // check.
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void GlowFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<GlowFilter&>(prototype).resource_;
}

// The share has two uses. In shapes 2 and 4 it becomes the step ratio of streaks that are all full
// length; elsewhere it shortens the streaks in between. With range 100 and share 0.5, shape 3
// gives length 100 at a and a + 90, and length 50 at a + 45 and a - 45.
std::vector<GlowFilter::Streak> GlowFilter::streaks(std::int32_t shape, float a, float range, float share)
{
    const float full = range;
    const float part = share * range;
    switch (shape) {
    case 1:
        return {{a, full, 1}, {a + 90, part, 1}};
    case 2:
        return {{a, full, share}, {a + 120, full, share}, {a - 120, full, share}};
    case 3:
        return {{a, full, 1}, {a + 45, part, 1}, {a + 90, full, 1}, {a - 45, part, 1}};
    case 4:
        return {{a, full, share},
                {a + 72, full, share},
                {a + 144, full, share},
                {a + 216, full, share},
                {a + 288, full, share}};
    case 5:
        return {{a, full, 1},      {a + 30, part, 1},  {a + 60, full, 1},
                {a + 90, part, 1}, {a + 120, full, 1}, {a + 150, part, 1}};
    // The line is a single shortened streak, so a share of 0 leaves no light.
    case kLine:
        return {{a + 90, part, 1}};
    default:
        return {};
    }
}

void GlowFilter::drawStreak(Media::ResourceBuffer& canvas, const Media::ResourceBuffer& light, const Streak& streak)
{
    // A spread or share of 0 leads here and adds nothing to the canvas.
    if (streak.length <= 0)
        return;
    const float lightWidth = static_cast<float>(light.getWidth());
    const float lightHeight = static_cast<float>(light.getHeight());
    // One sample per pixel of the length, never more than the diagonal.
    const auto samples =
        std::max(5, static_cast<std::int32_t>(std::ceil(std::min(std::hypot(lightWidth, lightHeight), streak.length))));
    const float radians = streak.angle * 0.017453292f;
    auto& constants = resource_->constants;
    // The length is split evenly over the samples. A light of 300 by 400 has a diagonal of 500, so
    // a length of 800 takes 500 samples 1.6 pixels apart, while a length of 3 still takes 5
    // samples, 0.6 apart. Angle 0 steps along the y axis.
    constants.step[0] = -std::sin(radians) * streak.length / static_cast<float>(samples);
    constants.step[1] = std::cos(radians) * streak.length / static_cast<float>(samples);
    // Centres the light on the canvas: a canvas 100 wider than the light gives -50.
    constants.offset[0] = (lightWidth - static_cast<float>(canvas.getWidth())) * 0.5f;
    constants.offset[1] = (lightHeight - static_cast<float>(canvas.getHeight())) * 0.5f;
    constants.stepRatio = streak.stepRatio;
    constants.sampleNum = samples;
    // The streaks share this one buffer, so it has to be uploaded again before each draw.
    resource_->constantBuffer.update(&constants);
    auto& add = Resource::ResourceService::Get().blendStateList[12];
    // 2 × samples − 1 reads a texel, drawn in strips that stop when the
    // frame is abandoned.
    resource_->pixelShader.drawResourceToResourceInPieces(canvas, light, resource_->constantBuffer, add.createResource(),
                                                          static_cast<std::uint64_t>(2 * samples - 1));
}

std::unique_ptr<Media::ResourceBuffer> GlowFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::GlowFilter::filterVideo");
    BokashiFilter* blurPrototype = EffectService::getDefaultEffect<BokashiFilter>();
    // A shape value outside the known range falls back to the soft form.
    const std::int32_t form = shape.value >= kSoft && shape.value <= kLine ? shape.value : kSoft;
    float scale = static_cast<float>(strength.getLimitedValue(object)) * 0.01f * 32.0f;
    if (form == kSoft)
        scale *= 4.0f;
    // The scale serves as both gain and colour limit. At strength 100 it is 32, so with a
    // threshold of 0.6 a luminance of 0.7 gives k = 3.2: the colour may exceed 1 while alpha stops
    // at 1.
    auto light = drawBrightParts(*image, static_cast<float>(threshold.getLimitedValue(object) * 0.01), scale, scale);
    // Tinted before it is spread, so that the blur or the streaks carry the light colour.
    if (!lightColor.unset)
        drawFillColor(*light, lightColor.getColor(&object), 15);

    const auto radius = static_cast<std::int32_t>(std::lround(spread.getLimitedValue(object)));
    const std::uint32_t width = image->getWidth();
    const std::uint32_t height = image->getHeight();
    // A spread of 50 adds 100 to both sides; at a fixed size the light that reaches past the
    // picture's edge is cut off.
    const std::uint32_t grow = fixedSize.value ? 0u : static_cast<std::uint32_t>(2 * radius);
    auto canvas = std::make_unique<Media::ResourceBuffer>(width + grow, height + grow);

    if (form == kSoft) {
        // Half the spread as the shared blur, the rest as one box pass over
        // that, both added.
        auto soft = blurPrototype->drawBlur(std::move(light), radius / 2, 0.0f, BokashiFilter::kModeGrow);
        drawCentred(*canvas, *soft, 12);
        // The first result must be on the canvas by now, because this call takes the image over.
        // The subtraction keeps the odd pixel: a radius of 25 is split into 12 and 13.
        soft = blurPrototype->drawBoxBlur(std::move(soft), radius - radius / 2);
        drawCentred(*canvas, *soft, 12);
    } else {
        const float share = static_cast<float>(ratio.getLimitedValue(object)) * 0.01f;
        for (const Streak& streak :
             streaks(form, static_cast<float>(angle.getValue(object)), static_cast<float>(radius), share))
            drawStreak(*canvas, *light, streak);
    }
    // The streaks only read the light, so it is released here, before the next blur needs memory.
    // In the soft form it has already been moved away and this does nothing.
    light.reset();

    // The blur grows the canvas by b on every side, also at a fixed size.
    const auto soften = static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object)));
    if (soften > 0)
        canvas = blurPrototype->drawBoxBlur(std::move(canvas), soften);
    // Drawn after the softening, so that the picture itself stays sharp.
    if (!lightOnly.value)
        drawCentred(*canvas, *image, 13);
    return canvas;
}

bool GlowFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // The key takes the colour resolved for this context, which can differ from the item's own
    // bytes. The unset flag goes in separately, because an unset colour skips the tint altogether.
    const Media::ColorF color = lightColor.getColor(&object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{},{},{}\x1f{}\x1f{}", kName,
                       strength.getLimitedValue(object), spread.getLimitedValue(object), angle.getValue(object),
                       threshold.getLimitedValue(object), ratio.getLimitedValue(object), blur.getLimitedValue(object), shape.value,
                       lightColor.unset ? 1 : 0, color.r, color.g, color.b, lightOnly.value ? 1 : 0,
                       fixedSize.value ? 1 : 0);
    return true;
}

} // namespace Effect
