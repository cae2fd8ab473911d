/*
 * Draws a noise texture over the picture with a multiplying blend, so the result lands in the
 * buffer that came in. filterVideo first settles the extremes, where the picture stays untouched
 * or is wiped out, and only then works out the noise position from time, speed, seed and picture
 * size. The constants belong to the resource, which instances may share, so they are filled and
 * uploaded anew for each draw.
 */
#include "effect/filter/NoiseFilter.h"

#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "system/SeededHash.h"

namespace Effect {

namespace {

EffectItemSelect::SharedList& combinationList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::noiseCombination());
    return list;
}

EffectItemSelect::SharedList& noiseTypeList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::noiseType());
    return list;
}

// Compared with the selected noiseType value, so it has to follow the numbering of the noise type
// table.
constexpr std::int32_t kShuffledRampType = 3;
// Blend entries: colour and alpha times the pass's alpha, or colour only.
constexpr std::size_t kBlendMultiplyAll = 8;
constexpr std::size_t kBlendMultiplyColour = 17;
// Serves only the solid black fill; the noise pass itself picks one of the two entries above.
constexpr std::size_t kBlendDestinationAlpha = 15;
constexpr std::size_t kSamplerLinearWrap = 2;

} // namespace

NoiseFilter::CommonResource::CommonResource()
{
    loadFilterShader(pixelShader, "noiseShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

NoiseFilter::NoiseFilter()
    : EffectBase(kName, EffectType::Filter, EffectMedia::Video),
      combination(items, L"合成モード", 0, combinationList()),
      noiseType(items, L"ノイズの種類", 0, noiseTypeList())
{
    category = L"加工";
}

std::shared_ptr<EffectBase> NoiseFilter::create()
{
    return std::make_shared<NoiseFilter>();
}

void NoiseFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void NoiseFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<NoiseFilter&>(prototype).resource_;
}

std::unique_ptr<Media::ResourceBuffer> NoiseFilter::filterVideo(Render::RenderObject& object,
                                                                std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::NoiseFilter::filterVideo");
    const auto level = static_cast<float>(strength.getLimitedValue(object) * 0.01);
    const auto limit = static_cast<float>(threshold.getLimitedValue(object) * 0.01);
    if (level <= 0.0f)
        return image;
    Resource::ResourceService& resources = Resource::ResourceService::Get();
    // Handling a limit of 1 here also keeps the division for limitRatio below away from zero.
    if (level >= 2.0f || limit >= 1.0f) {
        if (combination.value == 0) {
            const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            image->clearColor(transparent);
        } else {
            // Black with the picture's own transparency.
            drawFillColor(*image, {0.0f, 0.0f, 0.0f, 1.0f}, kBlendDestinationAlpha);
        }
        return image;
    }

    const double seconds = objectSeconds(object);
    auto& c = resource_->constants;
    c.step[0] = 0.02734375f;
    c.step[1] = 0.06640625f;
    c.step[2] = 0.12109375f;
    c.type = noiseType.value;
    // Position is the current speed times the elapsed seconds, so a frame needs nothing from the
    // frames before it: speed 10 at 2 seconds gives 600. Plain assignment matters, because the
    // constants persist between draws and the += lines below would otherwise pile up.
    c.offset[0] = static_cast<float>(speedX.getValue(object) * seconds * 30.0);
    c.offset[1] = static_cast<float>(speedY.getValue(object) * seconds * 30.0);
    c.accelerate = static_cast<float>(changeSpeed.getValue(object) * seconds * 3.0);
    c.cycle[0] = static_cast<float>(cycleX.getValue(object));
    c.cycle[1] = static_cast<float>(cycleY.getValue(object));
    c.level = level;
    c.limit = limit;
    // Stretches what lies above the limit back to full scale: a limit of 0.5 leaves a span of 0.5
    // and gives 2.
    c.limitRatio = 1.0f / (1.0f - limit);
    // A random start for the seed; seed 0 is an ordinary one.
    std::uint64_t h = System::SeededHash::seed(0, seed.value);
    // The hash is advanced once for X and once more for Y; changing the order or number of steps
    // would move the noise of existing seeds.
    h = System::SeededHash::next(h);
    c.offset[0] += System::SeededHash::u(h) * 256.0f;
    h = System::SeededHash::next(h);
    c.offset[1] += System::SeededHash::u(h) * 256.0f;
    // Centred on the picture.
    c.offset[0] -= static_cast<float>(image->getWidth()) * c.cycle[0] * 0.5f;
    // Needs cycle to be set already. With height 1080 and cycleY 1 this takes off 540, so changing
    // the cycle scales the noise about the middle row, not the top.
    c.offset[1] -= static_cast<float>(image->getHeight()) * c.cycle[1] * 0.5f;
    resource_->constantBuffer.update(&c);

    // Offsets can be negative or grow with time far past the texture, so the sampler has to wrap.
    bindSampler0(kSamplerLinearWrap);
    const auto& noise = c.type == kShuffledRampType ? resources.permutationTexture.get() : resources.noiseTexture.get();
    const std::size_t blend = combination.value == 0 ? kBlendMultiplyAll : kBlendMultiplyColour;
    resource_->pixelShader.drawResourceToResource(*image, *noise, resource_->constantBuffer,
                                                  resources.blendStateList[blend].createResource());
    return image;
}

} // namespace Effect
