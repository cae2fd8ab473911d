/*
 * Draws a stereo level meter: two vertical bars with green, yellow and red zones and, while the
 * mouse is over it and the scene plays, a decibel scale. setRecord stores new levels and paints at
 * once. procMove turns the control's size and the thresholds into the geometry that painting
 * reads, so it has to run before a paint can show the right layout. levelHeight maps decibels to
 * pixels for zones, marks, ticks and labels alike, which keeps them aligned.
 */
#include "component/LevelMeterControl.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Component {

namespace {

constexpr std::size_t kLevelMeterFormat = 6;

// The style brush of item `item` (0 lit, 1 unlit) of a zone's colour list.
std::size_t zoneBrush(const char* key, std::uint8_t item)
{
    // The result is an index into the style table; a key without a matching entry yields
    // Background instead of an error.
    const auto& table = Window::StyleBrushList::table;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == Window::StyleBrushList::Kind::SolidItem && table[i].item == item &&
            std::strcmp(table[i].key, key) == 0)
            return i;
    return Window::StyleBrushList::Background;
}

} // namespace

// Linear from −60 dB at 0 to 0 dB at the full height, clamped outside: at height 300, −20 dB gives
// 40/60 · 300 = 200 and +6 dB gives 300.
std::int32_t LevelMeterControl::levelHeight(std::int32_t scaleHeight, float decibels)
{
    const float fraction = std::clamp((decibels + 60.0f) / 60.0f, 0.0f, 1.0f);
    return static_cast<std::int32_t>(std::round(static_cast<float>(scaleHeight) * fraction));
}

LevelMeterControl::Geometry LevelMeterControl::computeGeometry(std::int32_t width, std::int32_t height,
                                                               std::int32_t thresholdRed, std::int32_t thresholdYellow)
{
    Geometry g;
    g.scaleHeight = height < 2 ? 1 : height;
    g.bottom = height;
    // The 6 pixels are a margin of 2 on each side and a gap of 2: width 40 gives bars of 17, at
    // 2–19 and 21–38.
    g.barWidth = std::max((width - 6) / 2, 1);
    g.markHeight = std::max(height / 200, 3);
    g.yellowHeight = levelHeight(g.scaleHeight, static_cast<float>(std::clamp(thresholdYellow, -60, 0)));
    g.redHeight = levelHeight(g.scaleHeight, static_cast<float>(std::clamp(thresholdRed, -60, 0)));
    return g;
}

LevelMeterControl::LevelMeterControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                     std::int32_t height)
    : Window::WindowControlRenderTarget(area, x, y, width, height)
{
}

std::int32_t LevelMeterControl::thresholdRed() const
{
    return player != nullptr ? player->levelMeterThresholdRed : -3;
}

std::int32_t LevelMeterControl::thresholdYellow() const
{
    return player != nullptr ? player->levelMeterThresholdYellow : -20;
}

void LevelMeterControl::setRecord(const LevelRecord& next)
{
    record = next;
    procPaint();
}

void LevelMeterControl::reset()
{
    record.left = {};
    record.right = {};
    procPaint();
}

// The scale depends on the hover state, so entering and leaving both repaint.
void LevelMeterControl::procMouseEnter()
{
    procPaint();
}

void LevelMeterControl::procMouseLeave()
{
    procPaint();
}

void LevelMeterControl::procMove()
{
    // Thresholds become heights here and not while painting, so new values show after the next
    // procMove.
    geometry = computeGeometry(unclippedRect.width, unclippedRect.height, thresholdRed(), thresholdYellow());
}

bool LevelMeterControl::scenePlaying() const
{
    const Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr || !edit->getCurrentScene())
        return false;
    return edit->getCurrentScene()->playing.load() != 0;
}

void LevelMeterControl::procPaint()
{
    ++paintCount;
    // drawBar and drawScale use styleBrushList without a check of their own and depend on this
    // one.
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr ||
        styleBrushList == nullptr)
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                  unclippedRect.y + unclippedRect.height, true);
    fillArea(styleBrushList->get(Window::StyleBrushList::Background));
    const std::int32_t w = geometry.barWidth;
    drawBar(2, 2 + w, record.left);
    drawBar(w + 4, 2 * w + 4, record.right);
    if (hover && scenePlaying())
        drawScale();
}

void LevelMeterControl::drawBar(std::int32_t x1, std::int32_t x2, const Render::MoviePlayer::ChannelLevel& levels)
{
    // The brushes are looked up when the first bar is drawn and kept, so the table is not searched
    // on later paints.
    static const std::size_t greenLit = zoneBrush("LevelMeterGreen", 0);
    static const std::size_t greenUnlit = zoneBrush("LevelMeterGreen", 1);
    static const std::size_t yellowLit = zoneBrush("LevelMeterYellow", 0);
    static const std::size_t yellowUnlit = zoneBrush("LevelMeterYellow", 1);
    static const std::size_t redLit = zoneBrush("LevelMeterRed", 0);
    static const std::size_t redUnlit = zoneBrush("LevelMeterRed", 1);

    const Geometry& g = geometry;
    const std::int32_t h = g.scaleHeight;
    const std::int32_t y = g.yellowHeight;
    const std::int32_t r = g.redHeight;
    // [a, b] in heights above the bottom.
    auto zone = [&](std::int32_t a, std::int32_t b, std::size_t brush) {
        // Heights grow upward but pixels downward, so b gives the top edge and a the bottom edge.
        fillRect(x1, g.bottom - b, x2, g.bottom - a, styleBrushList->get(brush));
    };

    // With h = 300, y = 200 and r = 285, a peak of −12 dB gives p = 240: green lit to 200, yellow
    // lit to 240 and unlit to 285, red unlit to 300. The split takes y to be at most r.
    const std::int32_t p = levelHeight(h, levels.peak);
    if (p < y) {
        zone(0, p, greenLit);
        zone(p, y, greenUnlit);
        zone(y, r, yellowUnlit);
        zone(r, h, redUnlit);
    } else if (p >= r) {
        zone(0, y, greenLit);
        zone(y, r, yellowLit);
        zone(r, p, redLit);
        zone(p, h, redUnlit);
    } else {
        zone(0, y, greenLit);
        zone(y, p, yellowLit);
        zone(p, r, yellowUnlit);
        zone(r, h, redUnlit);
    }

    Platform::Brush* background = styleBrushList->get(Window::StyleBrushList::Background);
    // Lines in the background colour cut the bar every 5 dB; drawn before the held-peak mark, they
    // leave it whole.
    for (std::int32_t d = -5; d >= -55; d -= 5) {
        const std::int32_t tick = g.bottom - levelHeight(h, static_cast<float>(d));
        drawLine(x1, tick, x2, tick, background, 1, nullptr);
    }

    const std::int32_t q = levelHeight(h, levels.heldPeak);
    // The mark takes the colour of the zone its top lies in and shrinks near the bottom: q = 2
    // with a thickness of 3 fills 0 to 2.
    zone(std::max(q - g.markHeight, 0), q, q < y ? greenLit : (q < r ? yellowLit : redLit));

    const std::int32_t rms = levelHeight(h, levels.rms);
    // The RMS mark is a gap in the background colour, drawn last so that it shows even across the
    // held peak.
    zone(std::max(rms - g.markHeight, 0), rms, Window::StyleBrushList::Background);
}

void LevelMeterControl::drawScale()
{
    if (textFormatList == nullptr)
        return;
    Platform::TextFormat* format = (*textFormatList)[kLevelMeterFormat].get();
    Platform::Brush* background = styleBrushList->get(Window::StyleBrushList::Background);
    Platform::Brush* text = styleBrushList->get(Window::StyleBrushList::Text);
    const std::int32_t width = unclippedRect.width;
    // Four offsets in "Background" first, then the text: an outline.
    static constexpr std::int32_t outline[4][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};
    for (std::int32_t d = 0; d >= -55; d -= 5) {
        const std::wstring label = std::to_wstring(d);
        Resource::TextLayout layout;
        layout.resource = Resource::TextLayout::create(format, label.c_str(), label.size());
        const std::int32_t tw = layout.getSize();
        // Right-aligned with one pixel spare for the outline copy shifted by +1; the layout above
        // only measures the label.
        const std::int32_t x = width - tw - 1;
        const std::int32_t t = geometry.bottom - levelHeight(geometry.scaleHeight, static_cast<float>(d));
        for (const auto& [dx, dy] : outline)
            drawText(label.c_str(), format, background, x + dx, t + dy, 0, 0);
        drawText(label.c_str(), format, text, x, t, 0, 0);
    }
}

} // namespace Component
