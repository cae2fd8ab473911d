/*
 * Draws an edge picture of the input's size with one of three shaders, chosen by the two check
 * items. shaderIndex and makeConstants turn the settings into the shader number and constants, and
 * both filterVideo and describeVideo go through them, so the key follows what is drawn. itemEvent
 * keeps the two checks from staying on together after a change. The shaders and the constant
 * buffer sit in a resource that must be created or shared before drawing.
 */
#include "effect/filter/EdgeFilter.h"

#include "edit/UpdateSection.h"
#include "effect/filter/FilterPass.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <fmt/xchar.h>

namespace Effect {

EdgeFilter::CommonResource::CommonResource()
{
    // The order must match the numbers shaderIndex returns, since filterVideo uses them directly
    // as the array index.
    loadFilterShader(shaders[0], "edgeColorShader");
    loadFilterShader(shaders[1], "edgeLuminanceShader");
    loadFilterShader(shaders[2], "edgeAlphaShader");
    constantBuffer.create(nullptr, sizeof(Constants));
}

EdgeFilter::EdgeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"抽出";
}

std::shared_ptr<EffectBase> EdgeFilter::create()
{
    return std::make_shared<EdgeFilter>();
}

void EdgeFilter::createResource()
{
    resource_.reset();
    if (filterResourcesAvailable())
        resource_ = std::make_shared<CommonResource>();
}

void EdgeFilter::shareResource(EffectBase& prototype)
{
    resource_ = dynamic_cast<EdgeFilter&>(prototype).resource_;
}

std::int32_t EdgeFilter::shaderIndex() const
{
    // Luminance is tested first, so it wins if both checks happen to be on, for example before an
    // itemEvent has settled them.
    if (luminanceEdge.value)
        return 1;
    return alphaEdge.value ? 2 : 0;
}

EdgeFilter::CommonResource::Constants EdgeFilter::makeConstants(const Render::RenderObject& object) const
{
    CommonResource::Constants c{};
    const Media::ColorF colour = color.getColor(&object);
    c.color[0] = colour.r;
    c.color[1] = colour.g;
    c.color[2] = colour.b;
    c.color[3] = colour.a;
    // Percentages become factors: a threshold of 25 gives 0.25 and a strength of 150 gives 1.5.
    // The threshold may be negative, down to −1.
    c.limit = static_cast<float>(threshold.getLimitedValue(object) * 0.01);
    c.ratio = static_cast<float>(strength.getLimitedValue(object) * 0.01);
    return c;
}

bool EdgeFilter::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const auto c = makeConstants(object);
    key += fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName, shaderIndex(), c.color[0], c.color[1],
                       c.color[2], c.limit, c.ratio);
    return true;
}

std::unique_ptr<Media::ResourceBuffer> EdgeFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    requireFilterResource(resource_.get(), "Effect::EdgeFilter::filterVideo");
    // The CPU copy is shared through the resource, so it is rewritten and uploaded before each
    // draw.
    resource_->constants = makeConstants(object);
    resource_->constantBuffer.update(&resource_->constants);
    auto target = Media::ResourceBuffer::makeForOverwrite(image->getWidth(), image->getHeight());
    // The 3 x 3 texels around each, drawn in strips that stop when the frame
    // is abandoned.
    resource_->shaders[static_cast<std::size_t>(shaderIndex())].drawResourceToResourceInPieces(
        *target, *image, resource_->constantBuffer, nullptr, 9);
    return target;
}

bool EdgeFilter::itemEvent(ItemEvent& event)
{
    if (event.type != 1)
        return false;
    // The event carries the changed item's address as a number; it is only compared with the two
    // checks, not dereferenced.
    const auto* item = reinterpret_cast<const EffectItem*>(event.value);
    // Turning a check off never gets in here, as both have to be on, so having neither on remains
    // possible.
    if (luminanceEdge.value && alphaEdge.value && (item == &luminanceEdge || item == &alphaEdge)) {
        // The check just turned on wins.
        (item == &luminanceEdge ? alphaEdge : luminanceEdge).value = false;
        // The setting window shows the other check anew, and the object's
        // listeners hear of the change.
        if (event.scope) {
            event.scope->updateEffectState = true;
            event.scope->notifyObject = true;
        }
    }
    // Reached for every change event, whether or not a check had to be turned off.
    return true;
}

} // namespace Effect
