/*
 * Turns a fixed table of style keys into brushes made on demand. The constructor gives each entry
 * a generator that looks up the table row of the same number and makes the brush its kind asks
 * for; get sets it going through createResource, and getGradient goes by way of get. The
 * generators need renderTarget, so it may be set after construction but must be set before the
 * first get. Row order matters: the enumerators in the header are row numbers, so a row added in
 * the middle shifts those after it.
 */
#include "window/StyleBrushList.h"

#include "resource/DrawingResource.h"
#include "system/Exception.h"

#include <memory>

namespace Window {

namespace {

// E_POINTER: the list has no render target yet.
constexpr std::int32_t kPointerError = static_cast<std::int32_t>(0x80004003u);

using Kind = StyleBrushList::Kind;

// The key is kept as a bare pointer, so it must outlive the table, as string literals do. The item
// number has no use for this kind.
constexpr StyleBrushList::Entry solid(const char* key)
{
    return {key, Kind::Solid, 0};
}
// Two rows may name the same key with different n to get two brushes from its list, as
// "FooterProgress" does with 0 and 1.
constexpr StyleBrushList::Entry item(const char* key, std::uint8_t n)
{
    return {key, Kind::SolidItem, n};
}
constexpr StyleBrushList::Entry gradient(const char* key)
{
    return {key, Kind::Gradient, 0};
}
constexpr StyleBrushList::Entry fade(const char* key)
{
    return {key, Kind::Fade, 0};
}

} // namespace

// 78 entries over 71 keys: "Border", "FooterProgress", "ObjectAudio" and the
// three level-meter keys serve more than one entry.
const std::array<StyleBrushList::Entry, StyleBrushList::count> StyleBrushList::table = {{
    solid("Background"),
    solid("WindowBorder"),
    solid("WindowSeparator"),
    solid("Grouping"),
    solid("GroupingHover"),
    solid("GroupingSelect"),
    solid("Border"),
    solid("BorderFocus"),
    solid("BorderSelect"),
    {"Border", Kind::HalfBorder, 0},
    solid("Footer"),
    item("FooterProgress", 0),
    item("FooterProgress", 1),
    solid("TitleHeader"),
    solid("Text"),
    solid("TextDisable"),
    solid("TextSelect"),
    solid("ButtonBody"),
    solid("ButtonBodyHover"),
    solid("ButtonBodyPress"),
    solid("ButtonBodyDisable"),
    solid("ButtonBodySelect"),
    solid("SliderCursor"),
    solid("TrackBarRange"),
    solid("ZoomGauge"),
    solid("ZoomGaugeHover"),
    solid("ZoomGaugeOff"),
    solid("ZoomGaugeOffHover"),
    solid("Layer"),
    solid("LayerHeader"),
    solid("LayerHover"),
    solid("LayerDisable"),
    solid("LayerRange"),
    solid("LayerRangeFrame"),
    gradient("ObjectVideo"),
    solid("ObjectVideoSelect"),
    gradient("ObjectVideoFilter"),
    solid("ObjectVideoFilterSelect"),
    gradient("ObjectAudio"),
    solid("ObjectAudioSelect"),
    gradient("ObjectAudioFilter"),
    solid("ObjectAudioFilterSelect"),
    gradient("ObjectControl"),
    solid("ObjectControlSelect"),
    fade("ObjectAudio"),
    fade("ClippingObject"),
    solid("ClippingObjectMask"),
    solid("ObjectHover"),
    solid("ObjectSection"),
    item("ObjectWaveform", 0),
    item("ObjectWaveform", 1),
    solid("FrameRangeSelect"),
    solid("FrameRangeOutside"),
    solid("FrameCursor"),
    solid("FrameCursorWide"),
    solid("PlayerCursor"),
    solid("GuideLine"),
    solid("GridLine"),
    solid("Anchor"),
    solid("AnchorLine"),
    solid("AnchorIn"),
    solid("AnchorOut"),
    solid("AnchorSelect"),
    solid("AnchorHover"),
    solid("AnchorEdge"),
    solid("HandleX"),
    solid("HandleY"),
    solid("HandleZ"),
    solid("HandleXHover"),
    solid("HandleYHover"),
    solid("HandleZHover"),
    solid("OutsideDisplay"),
    item("LevelMeterRed", 0),
    item("LevelMeterRed", 1),
    item("LevelMeterYellow", 0),
    item("LevelMeterYellow", 1),
    item("LevelMeterGreen", 0),
    item("LevelMeterGreen", 1),
}};

StyleBrushList::StyleBrushList()
{
    // Each generator captures only the list; it reads the list's render
    // target when it runs.
    for (std::size_t index = 0; index < count; ++index) {
        // Capturing this ties the generators to the list's address, which fits its deleted
        // copying.
        entries[index].generator = [this, index](std::shared_ptr<Platform::Brush>* slot) {
            const Entry& entry = table[index];
            // Every painter runs after the main window has its target.
            if (renderTarget == nullptr)
                throw System::makeHResultException("target->CreateSolidColorBrush", "Resource::ColorBrush::create",
                                                   kPointerError);
            // There is no default, so a new Kind needs its own case here; without one the slot
            // would be left as it was.
            switch (entry.kind) {
            case Kind::Solid:
                *slot = Resource::ColorBrush::createFromStyle(renderTarget, entry.key);
                break;
            case Kind::SolidItem:
                *slot = Resource::ColorBrush::createFromStyleIndex(renderTarget, entry.key, entry.item);
                break;
            case Kind::Gradient:
                *slot = Resource::GradientBrush::createFromStyle(renderTarget, entry.key);
                break;
            case Kind::Fade:
                *slot = Resource::GradientBrush::createFromStyleFade(renderTarget, entry.key, 0.0f);
                break;
            case Kind::HalfBorder: {
                std::array<float, 4> rgba = Resource::readColorKey(entry.key).front();
                // Works on a local copy of the colour: an alpha of 1.0 becomes 0.5, and the other
                // three values stay.
                rgba[3] *= 0.5f;
                *slot = Resource::ColorBrush::create(nullptr, rgba.data());
                break;
            }
            }
        };
    }
}

StyleBrushList::~StyleBrushList()
{
    // The test comes before the decrement, so the body runs from 77 down to 0 and does not see the
    // unsigned index wrap.
    for (std::size_t index = count; index-- > 0;) {
        entries[index].resource.reset();
        entries[index].generator = nullptr;
    }
}

Platform::Brush* StyleBrushList::get(std::size_t index)
{
    // An index of 78 or more throws std::out_of_range here, before a brush is made.
    return entries.at(index).createResource();
}

// Makes the brush as get does, so even a call that returns null for a solid entry has created it.
Platform::LinearGradientBrush* StyleBrushList::getGradient(std::size_t index)
{
    return dynamic_cast<Platform::LinearGradientBrush*>(get(index));
}

// Matches the kind as well as the key: "Border" gives 6, not the halved entry 9, while
// "ObjectAudio" gives 78 because its rows are a gradient and a fade. Compare the result with count
// before using it as an index.
std::size_t StyleBrushList::findSolid(std::string_view key)
{
    for (std::size_t index = 0; index < count; ++index)
        if (table[index].kind == Kind::Solid && key == table[index].key)
            return index;
    return count;
}

} // namespace Window
