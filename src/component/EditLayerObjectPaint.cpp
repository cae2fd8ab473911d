// Painting of the timeline's object area: one row per visible layer (its
// background, the target ranges of control objects, the tempo grid, the part
// beyond the scene's end, the object bars with names and section marks, the
// hover and focus highlights, the cursor frame), the rubber band, and the
// two overlays drawn over a saved strip: the playback cursor and the insert
// marker of a drop.

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/TempoGrid.h"
#include "edit/EffectManager.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace Component {

namespace {

// Entries of the style brush list by their "Color" key.
std::size_t brushIndex(const char* key)
{
    return Window::StyleBrushList::findSolid(key);
}
// The entry of the key made as kind (the first), or the list's count.
std::size_t brushIndex(std::string_view key, Window::StyleBrushList::Kind kind, std::uint8_t item = 0)
{
    // A linear search in which kind, key and item must all match. When nothing matches, the result
    // equals the table's size, which is not an index into the table. Most callers keep the result
    // in a function-local static, so each key is searched once and not on every paint.
    const auto& table = Window::StyleBrushList::table;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == kind && table[i].key == key && table[i].item == item)
            return i;
    return table.size();
}
std::size_t gradientIndex(const char* key)
{
    return brushIndex(key, Window::StyleBrushList::Kind::Gradient);
}

// The object names' text format ("LayerObject").
constexpr std::size_t kObjectNameFormat = 3;
// Object bars start this far below the row's top.
constexpr std::int32_t kBarTop = 6;
// Bars this wide or narrower show no name, waveform or section mark.
constexpr std::int32_t kBarDetailWidth = 5;

Platform::StrokeStyle* strokeStyle(std::size_t index)
{
    return Resource::ResourceService::Get().strokeStyleList.get(index);
}

// The gradient (unselected) and solid (selected) brushes of an object type.
std::pair<std::size_t, std::size_t> typeBrushes(std::int32_t type)
{
    // All ten brush indices are looked up on the first call, whatever type is asked for. Each pair
    // holds the gradient first and the solid brush second, and paintObjects unpacks them in that
    // order.
    static const std::pair<std::size_t, std::size_t> video{gradientIndex("ObjectVideo"),
                                                           brushIndex("ObjectVideoSelect")};
    static const std::pair<std::size_t, std::size_t> audio{gradientIndex("ObjectAudio"),
                                                           brushIndex("ObjectAudioSelect")};
    static const std::pair<std::size_t, std::size_t> videoFilter{gradientIndex("ObjectVideoFilter"),
                                                                 brushIndex("ObjectVideoFilterSelect")};
    static const std::pair<std::size_t, std::size_t> audioFilter{gradientIndex("ObjectAudioFilter"),
                                                                 brushIndex("ObjectAudioFilterSelect")};
    static const std::pair<std::size_t, std::size_t> control{gradientIndex("ObjectControl"),
                                                             brushIndex("ObjectControlSelect")};
    // Types 1 and 3 share the video colours, and 4 and 6 those of the video filter. Everything
    // else, 0 included, is drawn as a control; paintObjects relies on this when the type cannot be
    // determined.
    switch (type) {
    case 1:
    case 3:
        return video;
    case 2:
        return audio;
    case 4:
    case 6:
        return videoFilter;
    case 5:
        return audioFilter;
    default:
        return control;
    }
}

// An input with video and audio whose output also carries both and which
// reports sound now.
bool hasSound(const Edit::Object& object)
{
    // Both of the first two effects are dereferenced below, so a shorter chain or an empty slot
    // has to end the test here.
    if (object.effects.size() < 2 || !object.effects[0] || !object.effects[1])
        return false;
    Effect::EffectBase& input = *object.effects[0];
    // The cheap field tests come first, so getMediaValue is asked only of an input that can have
    // sound. The disable flag plays no part: a disabled input still gets the sound fade in
    // paintObjects, while showsWaveform turns it down.
    return input.type == Effect::EffectType::Input && input.media == Effect::EffectMedia::VideoAudio &&
           object.effects[1]->media == Effect::EffectMedia::VideoAudio && input.getMediaValue(0) != 0;
}

// An enabled input whose sound the waveform shows: audio, or video and audio
// with sound now.
bool showsWaveform(const Edit::Object& object)
{
    if (object.effects.empty() || !object.effects.front())
        return false;
    const Effect::EffectBase& input = *object.effects.front();
    if (input.type != Effect::EffectType::Input || input.disable)
        return false;
    // An audio input needs no second effect and no media value. The checks after this one apply to
    // inputs that carry video as well.
    if (input.media == Effect::EffectMedia::Audio)
        return true;
    if (input.media != Effect::EffectMedia::VideoAudio || object.effects.size() < 2 || !object.effects[1])
        return false;
    const std::uint8_t output = object.effects[1]->media;
    return (output == Effect::EffectMedia::Audio || output == Effect::EffectMedia::VideoAudio) &&
           object.effects.front()->getMediaValue(0) != 0;
}

// An object is enabled when its first effect is; a filter object when any of
// its effects is.
bool isEnabled(const Edit::Object& object)
{
    if (object.effects.empty() || !object.effects.front())
        return false;
    // Outside filter objects the first effect alone decides, so disabling a later effect does not
    // grey the name. In a filter object one enabled effect is enough, and empty slots are passed
    // over.
    if (object.effects.front()->type != Effect::EffectType::Filter)
        return !object.effects.front()->disable;
    return std::any_of(object.effects.begin(), object.effects.end(),
                       [](const auto& effect) { return effect && !effect->disable; });
}

// Frame of boundary point i of the object (0: start, n + 1: end + 1).
std::int64_t boundaryFrame(const Edit::Object& object, std::int32_t i)
{
    // Section offsets count from the object's start, and i is one higher than the offset's index.
    // With start 100, end 199 and offsets 30 and 60, i from 0 to 3 gives 100, 130, 160 and 200.
    // The sum is 64 bits wide, so end + 1 cannot overflow at the largest frame.
    const auto count = static_cast<std::int32_t>(object.sectionOffsets.size());
    if (i <= 0)
        return object.start;
    if (i > count)
        return std::int64_t{object.end} + 1;
    return std::int64_t{object.start} + object.sectionOffsets[static_cast<std::size_t>(i - 1)];
}

// The centre of frame's column, in whole pixels of the row.
std::int32_t columnCentre(std::int64_t frame, std::int32_t lo, std::int32_t zoom)
{
    // Zoom is the number of pixels per 10000 frames. Doubling the distance and adding 1 expresses
    // the half frame in whole numbers, hence 20000 as divisor. At zoom 50000 a frame is 5 pixels
    // wide, and the frame two after lo gives 5 * 50000 / 20000 = 12, the middle of columns 10 to
    // 14.
    return static_cast<std::int32_t>(((frame - lo) * 2 + 1) * zoom / 20000);
}

} // namespace

// Paints from back to front: the background, the rows from the top down, then the rubber band,
// which has to come last to lie over the bars.
void EditLayerObjectControl::procPaint()
{
    const Window::WindowMouse::Rect& r = clippedRect;
    if (target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const Media::RenderTarget::DrawScope scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    // Below the last row, when the rows do not reach the bottom.
    fillArea(styleBrushList->get(Window::StyleBrushList::Background));
    const Edit::Scene& scene = owner->getScene();
    const std::int32_t rows = owner->getVisibleRows();
    for (std::int32_t i = 0; i < rows; ++i)
        drawLayerRow(scene.displayLayer + i);
    // A drag that has moved along one axis only has no area yet and shows no band.
    if (band_.dx != 0 && band_.dy != 0) {
        // The band's corners are relative to the whole area, not to its visible part, so a second
        // scope moves the origin to the unclipped rectangle.
        const Window::WindowMouse::Rect& u = unclippedRect;
        const Media::RenderTarget::DrawScope area = beginDraw(u.x, u.y, u.x + u.width, u.y + u.height, true);
        drawRect(band_.left, band_.top, band_.right, band_.bottom,
                 styleBrushList->get(Window::StyleBrushList::BorderSelect), 2, strokeStyle(1));
    }
}

// Paints one row by itself, working out its place and clip from the layer number, so one layer can
// be redrawn without the others. Layers outside the visible rows are ignored.
void EditLayerObjectControl::drawLayerRow(std::int32_t layer)
{
    const Window::WindowMouse::Rect& u = unclippedRect;
    const Window::WindowMouse::Rect& r = clippedRect;
    if (target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const Edit::Scene& scene = owner->getScene();
    const std::int32_t height = std::max(owner->getLayerHeight(), 1);
    if (layer < 0 || layer < scene.displayLayer || layer >= scene.displayLayer + owner->getVisibleRows())
        return;
    // With displayLayer 3 and rows 30 pixels high, layer 5 starts 60 pixels below the top of the
    // area.
    const std::int32_t top = u.y + (layer - scene.displayLayer) * height;
    // The part of the row inside the visible rectangle. A row wholly outside it returns before
    // stripSaved_ is touched, since no pixel has changed.
    const std::int32_t clipTop = std::max(top, r.y);
    const std::int32_t clipBottom = std::min(top + height, r.y + r.height);
    if (clipTop >= clipBottom)
        return;
    {
        // Two scopes are needed: this one limits drawing to the visible part of the row, and the
        // next one moves the origin to the row's corner, which may itself lie outside that part.
        const Media::RenderTarget::DrawScope clip = beginDraw(r.x, clipTop, r.x + r.width, clipBottom, true);
        // The row's own coordinates: its top-left corner is the origin.
        const Media::RenderTarget::DrawScope row = beginDraw(u.x, top, u.x + u.width, top + height, true);
        paintRow(layer, u.width);
    }
    // What the strip held is painted over now.
    stripSaved_ = false;
}

// Paints a row in layers that cover one another: background, ranges, grid, the part past the end,
// the top border, bars, highlights, cursor. Moving a step changes what hides what. Coordinates are
// relative to the row's corner.
void EditLayerObjectControl::paintRow(std::int32_t layer, std::int32_t width)
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t height = axis.layerHeight;
    const EditComponent::Options& options = owner->getOptions();
    const Edit::Layer& setting = *scene.getLayer(layer).layer;
    const bool hidden = setting.hide != 0;
    const std::int32_t lo = axis.scrollFrame;
    // The last frame worth drawing. With lo 100, width 1000 and zoom 50000 it is 100 + 1 + 200 =
    // 301; the extra frame covers a column cut by the right edge. The sum is made in 64 bits and
    // capped before the cast, because a small zoom or a late lo could exceed 32 bits. A zoom below
    // 1 counts as 1 to avoid dividing by zero.
    const std::int32_t hi = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{lo} + 1 + std::int64_t{width} * 10000 / std::max(axis.zoom, 1),
                               std::numeric_limits<std::int32_t>::max()));
    Window::StyleBrushList& brushes = *styleBrushList;

    static const std::size_t layerBrush = brushIndex("Layer");
    static const std::size_t hoverBrush = brushIndex("LayerHover");
    static const std::size_t disableBrush = brushIndex("LayerDisable");
    static const std::size_t rangeBrush = brushIndex("LayerRange");
    static const std::size_t rangeFrameBrush = brushIndex("LayerRangeFrame");
    static const std::size_t guideBrush = brushIndex("GuideLine");
    static const std::size_t cursorBrush = brushIndex("FrameCursor");
    static const std::size_t cursorWideBrush = brushIndex("FrameCursorWide");

    const bool hovered = owner->layerHeader.getHoverLayer() == layer;
    // Hover wins over hidden, so a hidden layer under the pointer takes the hover colour. The fill
    // spans the full row and wipes whatever was there before.
    fillRect(0, 0, width, height, brushes.get(hovered ? hoverBrush : hidden ? disableBrush : layerBrush));

    if (options.displayLayerRange != 0) {
        scene.forEachObjectRange(layer, lo, hi, [&](std::int32_t start, std::int32_t end, bool last) {
            const std::int32_t left = axis.x(start);
            // The right edge is the start of the frame after end, since end itself belongs to the
            // range. It is held at hi, so a range that runs on past the view does not produce a
            // huge coordinate.
            const std::int32_t right = axis.x(std::min<std::int64_t>(std::int64_t{end} + 1, hi));
            // The frame lines sit one pixel in from each side of the fill and are drawn after it,
            // or the fill would cover them.
            const std::int32_t a = left + 1;
            const std::int32_t b = right - 1;
            fillRect(left, 0, right, height, brushes.get(rangeBrush));
            drawLine(a, 0, a, height, brushes.get(rangeFrameBrush), 2, nullptr);
            drawLine(b, 0, b, height, brushes.get(rangeFrameBrush), 2, nullptr);
            if (last)
                drawLine(a + 1, height - 1, b - 1, height - 1, brushes.get(rangeFrameBrush), 2, nullptr);
        });
    }

    if (options.tempoGrid != 0) {
        const TempoGrid grid(scene);
        for (const TempoGrid::Line& line : grid.getLines(axis, lo, hi))
            drawLine(line.x, 0, line.x, height, brushes.get(line.border ? Window::StyleBrushList::Border : guideBrush),
                     1, strokeStyle(1));
    }

    // The first column after the last object's end frame. Once that point is scrolled off to the
    // left, end is negative and the fill takes the whole row.
    const std::int32_t end = axis.x(std::int64_t{scene.getLastEndFrame()} + 1);
    if (end <= width) {
        fillRect(end, 0, width, height, brushes.get(disableBrush));
        drawLine(end, 1, end, height, brushes.get(guideBrush), 1, nullptr);
    }
    // Runs one pixel past both sides so that no line end shows within the row. It follows the
    // fills, which start at y 0 and would paint over it.
    drawLine(-1, 0, width + 1, 0, brushes.get(Window::StyleBrushList::Border), 1, nullptr);

    paintObjects(layer, width, lo, hi);
    // Highlights trace the bars' edges, so they have to follow the bars.
    paintHighlights(layer, lo, hi);

    const std::int32_t cursor = scene.cursorFrame;
    if (cursor >= lo && cursor <= hi) {
        const std::int32_t x = axis.x(cursor);
        // The width comes from two rounded positions, so it matches the column the bars use. Below
        // 2 pixels the cursor is a line; from 2 on the whole column is filled with the other
        // brush.
        const std::int32_t w = axis.x(std::int64_t{cursor} + 1) - x;
        if (w < 2)
            drawLine(x, 0, x, height, brushes.get(cursorBrush), 1, nullptr);
        else
            fillRect(x, 0, x + w, height, brushes.get(cursorWideBrush));
    }
}

// Draws the bars of one layer from left to right: body, fades, waveform, name, section marks. It
// expects the row's coordinates set up by drawLayerRow.
void EditLayerObjectControl::paintObjects(std::int32_t layer, std::int32_t width, std::int32_t lo, std::int32_t hi)
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t height = axis.layerHeight;
    const EditComponent::Options& options = owner->getOptions();
    const Edit::SceneLayer& slot = scene.getLayer(layer);
    const bool hidden = slot.layer->hide != 0;
    Window::StyleBrushList& brushes = *styleBrushList;
    static const std::size_t sectionBrush = brushIndex("ObjectSection");
    // Without a format list the bars are still drawn, just without names.
    const Platform::TextFormat* format =
        textFormatList != nullptr ? (*textFormatList)[kObjectNameFormat].get() : nullptr;

    // Objects narrower than a pixel share columns: of several in one column
    // only the first is drawn, one pixel wide.
    std::int32_t shared = -100000;
    // Stopping at the first object that starts after hi relies on the layer's objects being
    // ordered by start.
    for (auto it = slot.lowerBound(lo); it != slot.objects.end() && (*it)->start <= hi; ++it) {
        const Edit::Object& object = **it;
        std::int32_t xs = axis.x(object.start);
        std::int32_t xe = axis.x(std::int64_t{object.end} + 1);
        // shared is the right edge of the last one-pixel bar. An object with both edges at x 40 is
        // drawn from 40 to 41 and sets shared to 41. A second one at 40 to 40 is then skipped, and
        // one at 40 to 43 is drawn from 41 to 43.
        if (xs < shared) {
            if (xe <= shared)
                continue;
            xs = shared;
        }
        if (xs == xe) {
            xe = xs + 1;
            shared = xe;
        }

        std::int32_t type = 0;
        try {
            type = Edit::EffectManager::getObjectType(object);
        } catch (const std::exception&) {
            // An object without a usable chain is drawn as a control.
        }
        const auto [gradient, solid] = typeBrushes(type);
        // A selected bar is one flat colour, without the sound and clipping fades.
        if (object.selected != 0) {
            fillRect(xs, kBarTop, xe, height, brushes.get(solid));
        } else {
            fillHorizontalGradient(xs, kBarTop, xe, height, brushes.getGradient(gradient));
            if (hasSound(object)) {
                // The sound fade fills the lower half of the bar: in a row 30 high it starts at 35
                // / 2 + 1 = 18, midway between the bar's top at 6 and 30.
                const std::int32_t from = (height + 5) / 2 + 1;
                fillVerticalGradient(xs, from, xe, height,
                                     brushes.getGradient(Window::StyleBrushList::ObjectAudioFade));
            }
            if (object.clipping != 0) {
                // The clipping fade starts lower, at 105 / 4 + 1 = 27 in a row 30 high. It is
                // drawn after the sound fade, so it stays visible on a bar that has both.
                const std::int32_t from = 3 * (height + 5) / 4 + 1;
                fillVerticalGradient(xs, from, xe, height,
                                     brushes.getGradient(Window::StyleBrushList::ClippingObjectFade));
            }
        }

        if (xe - xs <= kBarDetailWidth)
            continue;
        // The waveform goes first so that the name's text lies over it. drawWaveform returns true
        // when the name should be left out, and false when it found nothing to draw.
        bool leaveName = false;
        if (options.displayWaveform != 0 && !hidden && showsWaveform(object))
            leaveName = drawWaveform(**it, xs, xe, width);
        if (!leaveName && format != nullptr && !object.effects.empty() && object.effects.front()) {
            // With the option set, the name of a bar that starts left of the view is pinned to x
            // 1: for xs -200 it is drawn at 1 instead of -196 and stays readable while scrolling.
            // The room left is measured from x0, so the name goes once the bar's end reaches it.
            const std::int32_t x0 = options.displayObjectNameFromHead != 0 ? std::max(1, xs + 4) : xs + 4;
            if (xe - x0 > 0) {
                const std::wstring name = object.effects.front()->getDisplayName();
                const bool enabled = !hidden && isEnabled(object);
                drawText(name.c_str(), format,
                         brushes.get(enabled ? Window::StyleBrushList::Text : Window::StyleBrushList::TextDisable), x0,
                         owner->getObjectTextOffset(), xe - x0, height - owner->getObjectTextOffset());
            }
        }
        const auto count = static_cast<std::int32_t>(object.sectionOffsets.size());
        // Runs over the inner boundaries only; 0 and count + 1 would be the object's own start and
        // end.
        for (std::int32_t k = 1; k <= count; ++k) {
            const std::int32_t c = columnCentre(boundaryFrame(object, k), lo, axis.zoom);
            // A triangle pointing down at the boundary, from y 2 to the bar's top. For c 50 it
            // spans 46 to 55 with its tip at 50.5, the middle of that pixel. The upper corners are
            // held within the bar, so a mark near an end is cut rather than spilling onto a
            // neighbour.
            const float points[6] = {static_cast<float>(std::max(xs, c - 4)),
                                     2.0f,
                                     static_cast<float>(std::min(xe, c + 5)),
                                     2.0f,
                                     static_cast<float>(c) + 0.5f,
                                     static_cast<float>(kBarTop)};
            fillPath(points, brushes.get(sectionBrush));
        }
    }
}

// Draws the marks of the hovered and the focused object, each only if it lies on this row and
// within the visible frames. Since the rows are painted separately, a change of hover or focus
// from one layer to another concerns two rows.
void EditLayerObjectControl::paintHighlights(std::int32_t layer, std::int32_t lo, std::int32_t hi)
{
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t height = axis.layerHeight;
    Window::StyleBrushList& brushes = *styleBrushList;
    static const std::size_t objectHoverBrush = brushIndex("ObjectHover");
    const Platform::Brush* select = brushes.get(Window::StyleBrushList::BorderSelect);
    const auto onRow = [&](const std::shared_ptr<Edit::Object>& object) {
        return object && object->layerIndex == layer && object->end >= lo && object->start <= hi;
    };
    const auto span = [&](const Edit::Object& object) {
        const std::int32_t xs = axis.x(object.start);
        std::int32_t xe = axis.x(std::int64_t{object.end} + 1);
        // The same one-pixel minimum as in paintObjects, so that even a very narrow object can be
        // outlined.
        if (xe == xs)
            xe = xs + 1;
        return std::pair{xs, xe};
    };

    if (onRow(hover_.object)) {
        const Edit::Object& object = *hover_.object;
        const auto [xs, xe] = span(object);
        // An unselected object gets a full outline. A selected one already stands out by its fill,
        // so only the edge being resized is marked.
        if (object.selected == 0) {
            drawRect(xs, kBarTop, xe, height, brushes.get(objectHoverBrush), 2, nullptr);
        } else if (drag_.mode == DragMode::ResizeStart) {
            drawLine(xs, kBarTop, xs, height, select, 2, nullptr);
        } else if (drag_.mode == DragMode::ResizeEnd) {
            // The last column inside the bar, but not left of xs: if both edges fall on x 40, the
            // line is drawn at 40 and not at 39.
            const std::int32_t x = std::max(xs, axis.x(std::int64_t{object.end} + 1) - 1);
            drawLine(x, kBarTop, x, height, select, 2, nullptr);
        }
        const auto count = static_cast<std::int32_t>(object.sectionOffsets.size());
        // The bounds check keeps an index outside the sections from marking the object's start or
        // end, which boundaryFrame returns for such values.
        if (hover_.part == HitPart::Section && hover_.section >= 1 && hover_.section <= count) {
            const std::int32_t c = columnCentre(boundaryFrame(object, hover_.section), lo, axis.zoom);
            if (xe - xs >= 4) {
                // The same shape as the mark in paintObjects, so that it covers it exactly; change
                // the two together.
                const float points[6] = {static_cast<float>(std::max(xs, c - 4)),
                                         2.0f,
                                         static_cast<float>(std::min(xe, c + 5)),
                                         2.0f,
                                         static_cast<float>(c) + 0.5f,
                                         static_cast<float>(kBarTop)};
                fillPath(points, select);
            }
            if (object.selected != 0 && drag_.mode == DragMode::Section)
                drawLine(c, kBarTop, c, height, select, 2, nullptr);
        }
    }

    if (onRow(focus_.object) && focus_.object->selected == 0) {
        const auto [xs, xe] = span(*focus_.object);
        // The path takes fractional coordinates, and the half pixel puts the stroke on pixel
        // centres: a bar from 40 to 60 is outlined from 40.5 to 59.5, inside its own edges.
        const float left = static_cast<float>(xs) + 0.5f;
        const float right = static_cast<float>(xe) - 0.5f;
        const float top = static_cast<float>(kBarTop) + 0.5f;
        const float bottom = static_cast<float>(height) - 0.5f;
        const float points[8] = {left, top, right, top, right, bottom, left, bottom};
        drawPath(points, 4, select, 1.2f, strokeStyle(0));
    }
}

// ---- overlays ----

void EditLayerObjectControl::saveStrip(std::int32_t x, std::int32_t width)
{
    const Window::WindowMouse::Rect& u = unclippedRect;
    const Window::WindowMouse::Rect& r = clippedRect;
    // Only the area's own pixels: the strip is cut at its edges.
    const std::int32_t left = std::max(x, 0);
    // A strip from -3 with width 10 is cut to columns 0 to 7. If nothing is left, the flag is
    // cleared so that restoreStrip has nothing to pop.
    const std::int32_t right = std::min(x + width, u.width);
    if (right <= left || r.height < 1) {
        stripSaved_ = false;
        return;
    }
    // Horizontally the whole area, vertically the visible part: the same origin the overlays draw
    // with, so x names the same column when saving and when drawing.
    stripRect_ = {u.x, r.y, u.width, r.height};
    strip_.pushImage(&stripRect_, this, left, right - left, r.height);
    stripSaved_ = true;
}

void EditLayerObjectControl::restoreStrip()
{
    // A strip is put back at most once. After a row has been repainted the flag is already clear,
    // because the saved pixels would bring back an outdated picture.
    if (!stripSaved_ || target == nullptr)
        return;
    strip_.popImage();
    stripSaved_ = false;
}

// Draws the playback cursor over the finished picture after saving the columns beneath it. Unlike
// drawInsertMarker it does not call restoreStrip, so removing the former cursor is left to the
// caller.
void EditLayerObjectControl::drawPlayerCursor()
{
    const Window::WindowMouse::Rect& u = unclippedRect;
    const Window::WindowMouse::Rect& r = clippedRect;
    if (target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    const std::int64_t frame = scene.playStartFrame;
    const std::int64_t last =
        std::int64_t{axis.scrollFrame} + 1 + std::int64_t{u.width} * 10000 / std::max(axis.zoom, 1);
    if (frame < axis.scrollFrame || frame > last)
        return;
    const std::int32_t x = axis.x(frame);
    const std::int32_t w = axis.x(frame + 1) - x;
    // Has to precede the fill, or the strip would contain the cursor itself. The extra column
    // ensures that something is saved even when the frame is less than a pixel wide and w is 0, as
    // the fill is at least one pixel wide.
    saveStrip(x, w + 1);
    static const std::size_t playerBrush = brushIndex("PlayerCursor");
    const Media::RenderTarget::DrawScope clip = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    const Media::RenderTarget::DrawScope area = beginDraw(u.x, r.y, u.x + u.width, r.y + r.height, true);
    // The one-pixel line is its column filled: a column on whole pixels is
    // filled at once, where a line is blended row by row.
    fillRect(x, 0, x + std::max(w, 1), r.height, styleBrushList->get(playerBrush));
}

void EditLayerObjectControl::drawInsertMarker(std::int32_t frame)
{
    // Comes before the checks below, so that a marker moved out of view is still erased from its
    // old place.
    restoreStrip();
    const Window::WindowMouse::Rect& u = unclippedRect;
    const Window::WindowMouse::Rect& r = clippedRect;
    if (target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const TimelineAxis axis = owner->getAxis();
    const std::int64_t last =
        std::int64_t{axis.scrollFrame} + 1 + std::int64_t{u.width} * 10000 / std::max(axis.zoom, 1);
    if (frame < axis.scrollFrame || frame > last)
        return;
    // The middle of the frame's column: for a column from 10 to 15 that is 10 + 5 / 2 = 12. A
    // column without width gives its own x.
    const std::int32_t c = axis.x(frame) + (axis.x(std::int64_t{frame} + 1) - axis.x(frame)) / 2;
    // The line's column and the one after it.
    saveStrip(c, 2);
    static const std::size_t guideBrush = brushIndex("GuideLine");
    const Media::RenderTarget::DrawScope clip = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    const Media::RenderTarget::DrawScope area = beginDraw(u.x, r.y, u.x + u.width, r.y + r.height, true);
    fillRect(c, 0, c + 1, r.height, styleBrushList->get(guideBrush));
}

} // namespace Component
