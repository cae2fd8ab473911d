/*
 * Lets a colour item take its bytes from a settings filter that stands after its effect. The
 * filter hands its image through untouched, and the work happens in getItemColor: it flattens the
 * chain into one list of effects, finds the item in it, walks forward to the matching filter and
 * has that filter's getColor write the bytes. Nothing is kept between calls, so each call searches
 * the chain again.
 */
#include "effect/filter/ExpandedColorFilter.h"

#include "edit/Object.h"
#include "effect/EffectItemColor.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

namespace Effect {

namespace {

// The effects of the context's object chain in order (the current object's
// own when there is no chain).
std::vector<EffectBase*> chainEffects(const Render::RenderObject& object)
{
    // The pointers are borrowed from the objects, so the list must not outlive them.
    std::vector<EffectBase*> effects;
    auto add = [&](const Edit::Object& member) {
        for (const auto& effect : member.effects)
            effects.push_back(effect.get());
    };
    if (object.objectChain && !object.objectChain->empty()) {
        for (const auto& member : *object.objectChain)
            if (member)
                add(*member);
    } else if (object.object) {
        add(*object.object);
    }
    return effects;
}

// Unset colours count too, so a colour item keeps its place in the numbering whether it is set or
// not.
bool isColorItem(const EffectItem& item)
{
    return item.kind == ItemKind::Color || item.kind == ItemKind::ColorUnset;
}

std::uint8_t toByte(double value)
{
    // Half away from zero, then into 0..255 (a movement may go past the
    // item's limits).
    const double rounded = std::round(value);
    // The clamp must come before the cast, because converting a double outside the byte's range is
    // undefined. 254.5 rounds to 255, 300 is cut to 255 and -3 to 0.
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

} // namespace

ExpandedColorFilter::ExpandedColorFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"色調整";
}

std::shared_ptr<EffectBase> ExpandedColorFilter::create()
{
    return std::make_shared<ExpandedColorFilter>();
}

std::unique_ptr<Media::ResourceBuffer> ExpandedColorFilter::filterVideo(Render::RenderObject&,
                                                                        std::unique_ptr<Media::ResourceBuffer> image)
{
    return image;
}

void ExpandedColorFilter::getColor(const Render::RenderObject& object, std::uint8_t* rgb) const
{
    rgb[0] = toByte(red.getLimitedValue(object));
    rgb[1] = toByte(green.getLimitedValue(object));
    rgb[2] = toByte(blue.getLimitedValue(object));
}

void ExpandedColorFilter::getItemColor(const Render::RenderObject& object, const EffectItemColor& item,
                                       std::uint8_t* rgb)
{
    const std::vector<EffectBase*> effects = chainEffects(object);
    for (std::size_t e = 0; e < effects.size(); ++e) {
        const auto& list = effects[e]->items;
        // The match is by address, so the item has to be the very one registered in its effect; a
        // copy is not found and rgb stays as it was.
        const auto found = std::find(list.begin(), list.end(), &item);
        if (found == list.end())
            continue;
        const auto k = static_cast<std::size_t>(
            std::count_if(list.begin(), found, [](const EffectItem* other) { return isColorItem(*other); }));
        // An input's colours follow the settings after the effect behind it.
        std::size_t next = e + 1;
        // With the input at 0 and its effect at 1, the search starts at 2.
        if (effects[e]->type == EffectType::Input)
            ++next;
        // Filters passed on the way must be settings too. For the second colour item k is 1: with
        // next at 3, entries 3 and 4 must both carry the name, and entry 4 supplies the colour.
        for (std::size_t step = 0; step <= k; ++step, ++next) {
            if (next >= effects.size() || std::wstring_view(effects[next]->name) != kName)
                return;
            if (step == k) {
                if (const auto* setting = dynamic_cast<const ExpandedColorFilter*>(effects[next]))
                    setting->getColor(object, rgb);
                return;
            }
        }
        return;
    }
}

} // namespace Effect
