/*
 * Displaces the picture's pixels by a map image in one shader pass. filterVideo gets the map from
 * the mask selector, blurs it if asked, works out its drawn size, fills the constants for the
 * chosen method and draws with one of two shaders. Settings that leave no usable map hand the
 * input back before the shader resource is needed. The constants live in the resource shared with
 * the prototype, so they are filled anew for each draw.
 */
#include "effect/filter/DisplacementFilter.h"

#include "edit/UpdateSection.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

EffectItemSelect::SharedList& displacementMethodList()
{
    static EffectItemSelect::SharedList list = makeSelectList(SourceTables::displacementMethod());
    return list;
}

// The values of method.value that updateItemVisibility and filterVideo branch on; move and zoom
// share a shader, turn has its own.
constexpr std::int32_t kMethodMove = 0;
constexpr std::int32_t kMethodZoom = 1;
constexpr std::int32_t kMethodTurn = 2;
constexpr std::size_t kDisplacementSampler = 0; // linear, transparent border

// A zoom factor as the pass takes it: 2 ÷ (v + 1) − 2 for growth, −2v else.
float zoomLength(float v)
{
    // The branches meet at 0, where the picture keeps its size. For example, v = 1 gives 2 / 2 − 2
    // = −1 and v = −0.5 gives 1. Growth approaches −2 but never reaches it.
    return v > 0 ? 2.0f / (v + 1.0f) - 2.0f : -2.0f * v;
}

} // namespace

DisplacementFilter::CommonResource::CommonResource()
{
    loadFilterShader(moveScaleShader, "displacementMoveScaleShader");
    loadFilterShader(rotateShader, "displacementRotateShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

DisplacementFilter::DisplacementFilter()
    : MoveXYAnchorEffect(kName, EffectType::Filter, EffectMedia::Video),
      method(items, L"変形方法", 0, displacementMethodList())
{
    category = L"変形";
    // The base class and the map selector keep pointers to members of this same object, which are
    // already constructed when the body runs.
    positionGroup = &position;
    method.notifyChange = true;
    map.fitSceneLength = &fitSceneLength;
}

std::shared_ptr<EffectBase> DisplacementFilter::create()
{
    return std::make_shared<DisplacementFilter>();
}

void DisplacementFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void DisplacementFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<DisplacementFilter&>(prototype).resource_;
}

void DisplacementFilter::prepareVideo(Render::RenderObject& object)
{
    map.preloadMask(object);
}

bool DisplacementFilter::itemEvent(ItemEvent& event)
{
    // Returns false on both paths, so the event is not reported as handled even when the flags
    // were set.
    if (event.type != 1)
        return false;
    // The setting window rebuilds with the new visibility.
    if (event.scope)
        for (std::size_t flag : {1, 4, 5, 6})
            event.scope->setFlag(flag);
    return false;
}

void DisplacementFilter::updateItemVisibility()
{
    // All five amounts are hidden first, so an unknown method shows none of them.
    for (EffectItemNumber* item : {&moveX, &moveY, &zoom, &zoomAspect, &turn})
        item->shown = false;
    switch (method.value) {
    case kMethodMove:
        moveX.shown = moveY.shown = true;
        break;
    case kMethodZoom:
        zoom.shown = zoomAspect.shown = true;
        break;
    case kMethodTurn:
        turn.shown = true;
        break;
    default:
        break;
    }
}

bool DisplacementFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    // Leaves before anything is appended, so the key is untouched when the map cannot be
    // described.
    if (!map.isStillSource())
        return false;
    // Size and blur are rounded as filterVideo rounds them, so values that draw the same picture
    // give the same text.
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}",
                       kName, static_cast<float>(x.getValue(object)), static_cast<float>(y.getValue(object)),
                       static_cast<float>(angle.getValue(object)), std::lround(size.getLimitedValue(object)),
                       static_cast<float>(aspect.getLimitedValue(object)), std::lround(blur.getLimitedValue(object)),
                       static_cast<float>(moveX.getLimitedValue(object)), static_cast<float>(moveY.getLimitedValue(object)),
                       static_cast<float>(zoom.getLimitedValue(object)), static_cast<float>(zoomAspect.getLimitedValue(object)),
                       static_cast<float>(turn.getLimitedValue(object)), method.value, fitPicture.value ? 1 : 0, map.index,
                       map.path);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> DisplacementFilter::filterVideo(Render::RenderObject& object,
                                                                       std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::int32_t m = method.value;
    const bool fit = fitPicture.value;
    const auto rotation = angle.getValue(object) * std::numbers::pi / 180.0;
    const auto mapSize = static_cast<std::int32_t>(std::lround(size.getLimitedValue(object)));
    const auto ratio = static_cast<float>(aspect.getLimitedValue(object) * 0.01);
    // Tested after rounding, so a size of 0.4 also counts as no map.
    if (mapSize <= 0)
        return image;
    // At ±1 the map's width or height would become 0 and its inverse below infinite. When the map
    // is fitted to the picture the ratio is not used, so it is not checked.
    if (!fit && (ratio <= -1.0f || ratio >= 1.0f))
        return image;
    std::unique_ptr<Media::ResourceBuffer> mapImage = map.getMaskBuffer(object, mapSize, mapSize);
    if (!mapImage)
        return image;
    requireFilterResource(resource_.get(), "Effect::DisplacementFilter::filterVideo");
    // Taken before the blur, which grows the map beyond サイズ.
    const float scale =
        static_cast<float>(mapSize) / static_cast<float>(std::max(mapImage->getWidth(), mapImage->getHeight()));
    const auto blurRange = static_cast<std::int32_t>(std::lround(blur.getLimitedValue(object)));
    if (blurRange > 0)
        mapImage = EffectService::getDefaultEffect<BokashiFilter>()->drawBlur(std::move(mapImage), blurRange, 0.0f,
                                                                              BokashiFilter::kModeGrow);
    const auto w = static_cast<float>(image->getWidth());
    const auto h = static_cast<float>(image->getHeight());
    float mw = static_cast<float>(mapImage->getWidth()) * scale;
    float mh = static_cast<float>(mapImage->getHeight()) * scale;
    if (fit) {
        mw = w;
        mh = h;
    } else if (ratio > 0) {
        // A positive ratio narrows the width, a negative one the height: with a 200 x 200 map,
        // 0.25 gives 150 x 200 and −0.25 gives 200 x 150.
        mw *= 1.0f - ratio;
    } else if (ratio < 0) {
        mh *= 1.0f + ratio;
    }

    auto& c = resource_->constants;
    c.type = m;
    // Added to a pixel position, this gives the distance from the map's centre. With a picture 400
    // wide and X at 50 it is −250, so pixel 250 lies on the centre.
    c.offset[0] = -w * 0.5f - static_cast<float>(x.getValue(object));
    c.offset[1] = -h * 0.5f - static_cast<float>(y.getValue(object));
    c.inverseMaskSize[0] = 1.0f / mw;
    c.inverseMaskSize[1] = 1.0f / mh;
    c.angleS = static_cast<float>(std::sin(rotation));
    c.angleC = static_cast<float>(std::cos(rotation));
    if (m == kMethodZoom) {
        const auto s = static_cast<float>(zoom.getLimitedValue(object) * 0.01);
        const auto a = static_cast<float>(zoomAspect.getLimitedValue(object) * 0.01);
        float sx = s;
        float sy = s;
        // The aspect weakens the zoom on one axis: zoom 100 with aspect 50 gives sx = 0.5 and sy =
        // 1, thus lengths of about −0.67 and −1.
        if (a > 0)
            sx = s * (1.0f - a);
        else if (a < 0)
            sy = s * (1.0f + a);
        c.len[0] = zoomLength(sx);
        c.len[1] = zoomLength(sy);
    } else if (m == kMethodTurn) {
        // −4π per 100; the second component is not read.
        c.len[0] = static_cast<float>(static_cast<float>(turn.getLimitedValue(object) * 0.01) * -12.566370614359172);
    } else {
        // Doubled because the map value rests at 0.5 and can differ from it by at most 0.5: a move
        // of 30 is passed as 60, and full red then shifts by 30 pixels.
        c.len[0] = static_cast<float>(2.0 * moveX.getLimitedValue(object));
        c.len[1] = static_cast<float>(2.0 * moveY.getLimitedValue(object));
    }
    resource_->constantBuffer.update(&c);

    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    // The two-texture draw takes neither constants nor a sampler as arguments, so both must be
    // bound before it.
    bindPixelConstants(resource_->constantBuffer);
    bindSampler0(kDisplacementSampler);
    Media::PixelShader& shader = m == kMethodTurn ? resource_->rotateShader : resource_->moveScaleShader;
    shader.drawResource2ToResource(*target, *image, *mapImage, nullptr);
    return target;
}

} // namespace Effect
