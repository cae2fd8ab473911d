// The waveform drawn inside the bars of sound objects on the timeline.

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "component/WaveformColumn.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/SectionPosition.h"
#include "media/WaveformBuffer.h"
#include "render/RenderObject.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Component {

// Reduces the entries between positions p0 and p1 to one low and one high value for a pixel
// column. On false the column is left untouched and should not be drawn.
bool makeWaveformColumn(const std::uint8_t* entries, std::int32_t count, double p0, double p1, bool absolute,
                        WaveformColumn& column)
{
    const double last = static_cast<double>(count) - 1.0;
    // Written as negated range tests so that a NaN position fails as well.
    if (entries == nullptr || count < 1 || !(p0 >= 0.0 && p0 <= last) || !(p1 >= 0.0 && p1 <= last))
        return false;
    // Each entry is two bytes, the low value followed by the high one.
    const auto low = [entries](std::int64_t i) { return std::int32_t{entries[2 * i]}; };
    const auto high = [entries](std::int64_t i) { return std::int32_t{entries[2 * i + 1]}; };
    // A column that spans an entry or more is sampled at four points, whatever its length. For
    // 10.2 to 18.9, i0 is 10 and d is 8, so entries 10, 12, 14 and 16 are read. If p1 lies before
    // p0, d is negative and the samples run backwards.
    if (std::abs(p1 - p0) >= 1.0) {
        const auto i0 = static_cast<std::int64_t>(std::trunc(p0));
        const std::int64_t d = static_cast<std::int64_t>(std::trunc(p1)) - i0;
        column.high = high(i0);
        column.low = low(i0);
        for (std::int64_t k = 1; k <= 3; ++k) {
            const std::int64_t i = i0 + std::llround(static_cast<double>(k * d) / 4.0);
            if (i < 0 || i >= count)
                continue;
            column.high = std::max(column.high, high(i));
            column.low = std::min(column.low, low(i));
        }
    } else {
        const auto i = static_cast<std::int64_t>(std::trunc(p0));
        const double f = p0 - static_cast<double>(i);
        // Guards the read after the last entry. There p0 is a whole number and f is 0, so the 128
        // used instead has no weight. Elsewhere the values are interpolated: 140 and 160 at f 0.25
        // give 145.
        const bool next = i + 1 < count;
        const double h1 = next ? high(i + 1) : 128.0;
        const double l1 = next ? low(i + 1) : 128.0;
        column.high = static_cast<std::int32_t>(high(i) + (h1 - high(i)) * f);
        column.low = static_cast<std::int32_t>(low(i) + (l1 - low(i)) * f);
    }
    if (absolute) {
        // Twice the larger distance from the middle value 128, measured up from 0. A high of 168
        // and a low of 100 give 80; a low of 0 gives 256.
        column.high = 2 * std::max(std::abs(column.high - 128), std::abs(column.low - 128));
        column.low = 0;
    }
    return true;
}

// Draws the waveform inside a bar and tells paintObjects whether to leave out the name. Without a
// waveform it returns false, so the bar keeps its name.
bool EditLayerObjectControl::drawWaveform(Edit::Object& object, std::int32_t xs, std::int32_t xe, std::int32_t width)
{
    const TimelineAxis axis = owner->getAxis();
    const EditComponent::Options& options = owner->getOptions();
    const std::int32_t first = std::max(0, xs);
    // Column i is filled from i + 0.5 to i + 1.5, so stopping at xe - 2 keeps the drawing within
    // the bar: for xe 20 the last one ends at 19.5.
    const std::int32_t last = std::min(xe, width) - 2;
    if (last < first || object.effects.empty() || !object.effects.front())
        return false;
    Effect::EffectBase& input = *object.effects.front();
    const std::shared_ptr<Media::WaveformBuffer> waveform = input.getWaveform();
    if (!waveform || waveform->columnCount < 1 || waveform->columns.getData() == nullptr)
        return false;
    const bool leaveName = options.hideObjectNameWaveform != 0 || hover_.object.get() == &object;
    static const std::size_t hoverIndex = [] {
        for (std::size_t i = 0; i < Window::StyleBrushList::table.size(); ++i)
            if (Window::StyleBrushList::table[i].kind == Window::StyleBrushList::Kind::SolidItem &&
                std::string_view(Window::StyleBrushList::table[i].key) == "ObjectWaveform")
                return i;
        return Window::StyleBrushList::table.size();
    }();
    // The second brush is taken as the entry right after the first, so the two must stay next to
    // each other in the table.
    const Platform::Brush* brush = styleBrushList->get(hoverIndex + (leaveName ? 0 : 1));

    const double zoom = std::max(axis.zoom, 1);
    const auto frameAt = [&](std::int32_t column) { return column * 10000.0 / zoom + axis.scrollFrame; };
    const double step = (frameAt(last + 1) - frameAt(first)) / static_cast<double>(last + 1 - first);
    // While the start of this one selected object is dragged, the columns
    // show the part of the media that will remain.
    double shift = 0.0;
    const Edit::Scene& scene = owner->getScene();
    // If the object now starts at 120 and the first edge frame is 100, every column is read 20
    // frames later.
    if (drag_.mode == DragMode::ResizeStart && scene.selection.objects.size() == 1 &&
        scene.selection.objects.front().get() == &object && !edgeFrames_.empty())
        shift = static_cast<double>(object.start - edgeFrames_.front());

    // One context serves all columns; position refreshes just the frame, time and section position
    // before each query.
    Render::RenderObject context;
    context.scene = const_cast<Edit::Scene*>(&scene);
    context.layerIndex = object.layerIndex;
    context.object = &object;
    const auto position = [&](double frame) {
        context.frame = static_cast<std::int32_t>(std::floor(frame));
        context.time = frame;
        context.sectionPosition = Effect::SectionPosition(object, context.frame, frame);
        return static_cast<double>(input.getWaveformPosition(context));
    };
    const std::uint8_t* entries = waveform->columns.getData();
    const bool absolute = options.displayAbsoluteWaveform != 0;
    const std::int32_t height = axis.layerHeight;
    const auto ox = static_cast<float>(originX);
    const auto oy = static_cast<float>(originY);
    try {
        // Each column covers the span from its own frame to one step later, where the next column
        // begins. Columns whose positions fall outside the waveform are skipped and leave gaps.
        for (std::int32_t i = first; i <= last; ++i) {
            const double fi = frameAt(i) + shift;
            WaveformColumn column;
            if (!makeWaveformColumn(entries, waveform->columnCount, position(fi), position(fi + step), absolute,
                                    column))
                continue;
            const float top = waveformY(column.high, height);
            const float bottom = waveformY(column.low, height);
            // This goes straight to the render target, so the scope's origin has to be added by
            // hand.
            target->fillRectangle(Platform::RectF{static_cast<float>(i) + 0.5f + ox, std::min(top, bottom) + oy,
                                                  static_cast<float>(i) + 1.5f + ox, std::max(top, bottom) + oy},
                                  *brush);
        }
    } catch (const std::exception&) {
        // An input that cannot place its waveform shows none.
    }
    return leaveName;
}

} // namespace Component
